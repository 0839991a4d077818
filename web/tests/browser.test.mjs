// The browser build in Debian's headless Chromium, on a phone-shaped touch screen: the menu draws,
// a whole two-player match is played with the finger and continued after a reload, touches the
// browser made uncancelable are left alone, a reload without network still starts the game, and
// the privacy link opens a tab beside the game.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  BOARD, MENU_TAGS, board, colourStats, drag, gesture, hands, kept, locate, openPage, screen, snapshot,
  startSuite, tap, waitForMenu,
} from "./harness.mjs";

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite?.close(); });

async function assertMenuDrawn(page) {
  const stats = colourStats(await snapshot(page));
  // The felt, the tiles, the cards of the fans and the title: a picture, not an empty canvas.
  assert.ok(stats.colours > 150, `only ${stats.colours} colours on the menu`);
  assert.ok(stats.greenShare > 0.3, `the felt covers ${stats.greenShare} of the menu`);
}

async function waitForScreen(page, wanted, timeout = 30000) {
  const end = Date.now() + timeout;
  while ((await screen(page)) !== wanted) {
    if (Date.now() > end) throw new Error(`screen ${await screen(page)}, waited for ${wanted}`);
    await page.waitForTimeout(100);
  }
}

// Plays the human's seat with the finger until `stop(g)` says so or the match ends. `stop` is
// asked before each gesture, with that gesture and the board and hands of its frame (harness
// gesture()). Cards are tapped, and every third one dragged to the pile; the pack and the suits
// are tapped. Returns the number of the human's gestures.
async function playByTouch(page, { stop = async () => false, timeout = 600000 } = {}) {
  const end = Date.now() + timeout;
  let moves = 0;
  for (;;) {
    if (Date.now() > end) throw new Error(`the match did not end in time (${moves} moves)`);
    const b = await board(page);
    if (b === BOARD.gameOver || b === BOARD.noCards) return moves;
    if (b === BOARD.nextRound) {
      await page.waitForTimeout(500);  // the board settles first
      const next = await locate(page, 404);
      if (next) await tap(page, next);
      await page.waitForTimeout(300);
      continue;
    }
    const g = await gesture(page);
    if (g.kind === 0) {
      await page.waitForTimeout(50);
      continue;
    }
    if (await stop(g)) return moves;
    moves++;
    if (g.kind === 2 && moves % 3 === 0) {
      await drag(page, g.from, g.to);
    } else {
      await tap(page, g.from);
    }
    await page.waitForTimeout(150);
  }
}

test("the menu draws on a phone screen with nothing in the console", async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(suite.server.url);
    await waitForMenu(page);
    await page.waitForTimeout(500);
    await assertMenuDrawn(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("a two-player match by touch to its end; the next one continued after a reload", async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(suite.server.url);
    await waitForMenu(page);
    // No match kept yet: nothing to continue.
    assert.equal(await locate(page, MENU_TAGS.continue), null);
    await tap(page, await locate(page, MENU_TAGS.twoPlayers));
    await waitForScreen(page, 2);
    const moves = await playByTouch(page);
    assert.ok(moves > 0);
    const end = await board(page);
    assert.ok([BOARD.gameOver, BOARD.noCards].includes(end), `board ${end} at the end`);
    if (process.env.VK_WEB_SHOTS)
      await page.screenshot({ path: `${process.env.VK_WEB_SHOTS}/match-end.png` });

    // Another match (the first one was the new player's prepared deal, which is not kept), played
    // until the human's fourth turn, told apart by the hands the game reports there: the reload
    // then comes with the human to play, its cards at rest, after moves of both seats. A match
    // may end sooner (the computer goes out with 10s that let it play again): then another.
    let before = "", over = end;
    for (let match = 0; before === "" && match < 3; match++) {
      await page.waitForTimeout(600);
      await tap(page, await locate(page, over === BOARD.noCards ? 505 : 606));
      await page.waitForFunction(() => ![3, 4].includes(Module._vk_test_board()), null,
                                 { timeout: 20000 });
      const turns = new Set();
      await playByTouch(page, {
        stop: async (g) => {
          // The human to play (a tutorial bubble may be showing), not a suit to name.
          if (g.board !== BOARD.none && g.board !== BOARD.hint) return false;
          turns.add(g.hands);
          if (turns.size < 4) return false;
          before = g.hands;
          return true;
        },
      });
      over = await board(page);
    }
    assert.notEqual(before, "", "three matches ended before the human's fourth turn");
    await kept(page);
    await page.reload();
    await waitForMenu(page);
    const resume = await locate(page, MENU_TAGS.continue);
    assert.ok(resume, "the menu offers to continue the match");
    await tap(page, resume);
    await waitForScreen(page, 2);
    await page.waitForFunction(() => Module._vk_test_gesture() !== 0, null, { timeout: 20000 });
    assert.equal(await hands(page), before);
    // And the match goes on under the finger.
    const g = await gesture(page);
    await tap(page, g.from);
    await page.waitForFunction((h) => Module._vk_test_board() !== 0 ||
      new TextDecoder().decode(Module.HEAPU8.subarray(Module._vk_test_hands(),
        Module.HEAPU8.indexOf(0, Module._vk_test_hands()))) !== h, before, { timeout: 20000 });
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("touches the browser may no longer cancel reach the game without a word in the console", async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(suite.server.url);
    await waitForMenu(page);
    // Chromium makes a touch uncancelable now and then on a busy page; asking to cancel one
    // writes an error in the console. Counted here: what the game asks of each kind of touch.
    const asked = await page.evaluate(() => {
      const canvas = Module.canvas;
      const prevent = Event.prototype.preventDefault;
      const counts = { cancelable: 0, uncancelable: 0 };
      Event.prototype.preventDefault = function () {
        if (this instanceof TouchEvent) counts[this.cancelable ? "cancelable" : "uncancelable"]++;
        return prevent.call(this);
      };
      try {
        for (const cancelable of [true, false]) {
          const t = new Touch({ identifier: 7, target: canvas, clientX: 4, clientY: 4 });
          const at = { cancelable, bubbles: true, changedTouches: [t] };
          canvas.dispatchEvent(new TouchEvent("touchstart", { ...at, touches: [t], targetTouches: [t] }));
          canvas.dispatchEvent(new TouchEvent("touchend", at));
        }
      } finally {
        Event.prototype.preventDefault = prevent;
      }
      return counts;
    });
    assert.ok(asked.cancelable > 0, "the game cancels the touches it may (no scrolling)");
    assert.equal(asked.uncancelable, 0, "the game asked to cancel uncancelable touches");
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("without network a reload still starts the game", async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(suite.server.url);
    await waitForMenu(page);
    // The service worker has kept this version's files.
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const worker = registration.active;
      if (worker.state !== "activated")
        await new Promise((ok) => worker.addEventListener("statechange", () =>
          worker.state === "activated" && ok()));
    });
    await kept(page);
    await context.setOffline(true);
    await page.reload();
    await waitForMenu(page);
    await page.waitForTimeout(500);
    await assertMenuDrawn(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("the privacy link opens a tab and the game goes on", async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(suite.server.url);
    await waitForMenu(page);
    const opened = context.waitForEvent("page", { timeout: 10000 });
    await tap(page, await locate(page, MENU_TAGS.privacy));
    const tab = await opened;
    assert.match(tab.url() || (await tab.waitForURL(/privacy/), tab.url()), /privacy/);
    // The game is still there and answers.
    await tap(page, await locate(page, MENU_TAGS.twoPlayers));
    await waitForScreen(page, 2);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});
