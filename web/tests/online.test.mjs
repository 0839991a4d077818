// Online play in the browser against real servers: a redis-server and the desktop build's
// `vorna-korvel serve` on free ports of 127.0.0.1, the page told its server by its address
// (?server=), and a computer client (`vorna-korvel bots`) asking for the same two-seat table.
// The player opens quick match on the menu's online picture, types a name on the screen's keys
// and asks for two seats by touch; the page's WebSocket must carry the session to the table, and
// the player's taps at the table (on a phone's touch screen) must make moves the server takes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer, connect } from "node:net";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { PHONE, drag, gesture, locate, openPage, startSuite, tap, waitForMenu }
  from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const REDIS = "/usr/bin/redis-server";
const TAGS = { onlineQuick: 10030, onlineFriends: 10031, key: 1600, keyOk: 1590, quick: 1510,
               openTable: 1530 };
const STAGE = { connecting: 0, lobby: 1, queued: 2, atTable: 3, playing: 4, over: 5 };

// The game's own binary for the server: VK_GAME_BIN, else the dev build's, else the release's.
function gameBinary() {
  const tried = [process.env.VK_GAME_BIN, resolve(here, "../../build/dev/app/vorna-korvel"),
                 resolve(here, "../../build/release/app/vorna-korvel")].filter(Boolean);
  return tried.find((p) => existsSync(p));
}

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => ok(port)); });
  });
}

async function waitPort(port, child, what, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`${what} ended (${child.exitCode})`);
    const up = await new Promise((ok) => {
      const c = connect(port, "127.0.0.1", () => { c.destroy(); ok(true); });
      c.on("error", () => ok(false));
    });
    if (up) return;
    if (Date.now() > end) throw new Error(`${what} does not listen on ${port}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const exe = gameBinary();
const children = [];
let suite;
let serverUrl;
let tlsUrl;  // the same servers' Redis, one more server speaking wss:// (none without openssl)
let tlsDir;

function start(cmd, args) {
  // Its own process group, so that whatever it starts ends with it.
  const child = spawn(cmd, args, { stdio: ["ignore", "ignore", "pipe"], detached: true });
  child.log = "";
  child.stderr.on("data", (d) => { child.log += d; });
  children.push(child);
  return child;
}

before(async () => {
  if (!exe || !existsSync(REDIS)) return;
  const redisPort = await freePort();
  const redis = start(REDIS, ["--port", String(redisPort), "--bind", "127.0.0.1", "--save", "",
                              "--appendonly", "no", "--loglevel", "warning"]);
  await waitPort(redisPort, redis, "redis-server");
  const port = await freePort();
  // The person waits for a person as long as the test needs; the computers move at once.
  const serve = start(exe, ["serve", "--listen", `127.0.0.1:${port}`, "--redis",
                            `redis://127.0.0.1:${redisPort}`, "--name", "web", "--quick-wait-ms",
                            "60000", "--computer-delay-ms", "50", "--round-pause-ms", "300"]);
  await waitPort(port, serve, "vorna-korvel serve");
  serverUrl = `ws://127.0.0.1:${port}`;
  // A certificate of its own for 127.0.0.1; the browser is told to take it (ignoreHTTPSErrors).
  tlsDir = mkdtempSync(join(tmpdir(), "vk-web-tls-"));
  const made = spawnSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt",
    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
    "subjectAltName=IP:127.0.0.1", "-keyout", join(tlsDir, "key.pem"), "-out",
    join(tlsDir, "cert.pem")], { stdio: "ignore" });
  if (made.status === 0) {
    const tlsPort = await freePort();
    const tls = start(exe, ["serve", "--listen", `127.0.0.1:${tlsPort}`, "--redis",
                            `redis://127.0.0.1:${redisPort}`, "--name", "webtls", "--cert",
                            join(tlsDir, "cert.pem"), "--key", join(tlsDir, "key.pem")]);
    await waitPort(tlsPort, tls, "vorna-korvel serve --cert");
    tlsUrl = `wss://127.0.0.1:${tlsPort}`;
  }
  suite = await startSuite();
});

after(async () => {
  if (suite) await suite.close();
  for (const c of children) {
    try { process.kill(-c.pid, "SIGKILL"); } catch { /* already gone */ }
  }
  if (tlsDir) rmSync(tlsDir, { recursive: true, force: true });
});

async function tapTag(page, tag, what, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const at = await locate(page, tag);
    if (at) return tap(page, at);
    if (Date.now() > end) throw new Error(`no ${what} on the screen`);
    await page.waitForTimeout(100);
  }
}

// First use: the name, on the screen's keys (capitals after the first are made small), then OK.
async function typeName(page, name) {
  for (const c of name) {
    await tapTag(page, TAGS.key + c.charCodeAt(0), `key ${c}`);
    await page.waitForTimeout(150);
  }
  await tapTag(page, TAGS.keyOk, "OK key");
}

async function reach(page, wanted, timeout = 20000) {
  await page.waitForFunction((s) => window.Module && Module.calledRun &&
                             Module._vk_test_online_stage() >= s, wanted,
                             { timeout, polling: 100 });
}

const stage = (page) => page.evaluate(() => Module._vk_test_online_stage());
// {seat, turn, mine, hand, phase} of the page's online match ({} before its first state).
const turn = (page) =>
  page.evaluate(() => JSON.parse(UTF8ToString(Module._vk_test_online_turn())));

async function shoot(page, name) {
  if (process.env.VK_WEB_SHOTS) await page.screenshot({ path: `${process.env.VK_WEB_SHOTS}/${name}` });
}

// Plays the page's seat by touch (the stand-in player's next tap or drag, by the classic rule)
// until it has moved `moves` times and the turn has gone to the other seat and come back to it
// `returns` times; a move is a touch the server answers (the seat's hand, phase or turn
// changes). A touch that lands while the table still moves a card (the pieces go where the
// gesture was asked a moment before) is tried again, a few times at most. Returns how many moves
// the page made.
async function playByTouch(page, { moves, returns, timeout = 90000, misses = 4 }) {
  const end = Date.now() + timeout;
  let played = 0, back = 0, passed = false, missed = 0;
  while (played < moves || back < returns) {
    if (Date.now() > end) throw new Error(`played ${played} moves, the turn came back ${back} times`);
    if ((await stage(page)) >= STAGE.over) throw new Error(`the match ended after ${played} moves`);
    const before = await turn(page);
    if (played > 0 && before.turn !== undefined && before.turn !== before.seat) passed = true;
    if (!before.mine) {
      await page.waitForTimeout(50);
      continue;
    }
    // A tap (on a card, the pack or a suit) or a drag (a card to the pile); none while the
    // table is not ready for the move yet. Cards are dragged on every other move, tapped on the
    // others, as players do both.
    const g = await gesture(page);
    if (g.kind === 0) {
      await page.waitForTimeout(50);
      continue;
    }
    if (g.kind === 2 && played % 2 === 1) await drag(page, g.from, g.to);
    else await tap(page, g.from);
    const taken = await page.waitForFunction((b) => {
      const t = JSON.parse(UTF8ToString(Module._vk_test_online_turn()));
      return t.hand !== b.hand || t.phase !== b.phase || t.turn !== b.turn;
    }, before, { timeout: 4000, polling: 50 }).then(() => true, () => false);
    if (!taken) {
      if (++missed > misses)
        throw new Error(`${missed} touches made no move the server took (the last at ${g.from}, ` +
                        `kind ${g.kind}, move ${played + 1}, ${JSON.stringify(before)})`);
      continue;
    }
    if (passed) {
      back++;
      passed = false;
    }
    played++;
    if (played === 1) await shoot(page, "online-first-move.png");
  }
  return played;
}

test("a quick match by touch reaches its table through the page's WebSocket", {
  skip: !exe ? "no vorna-korvel binary built (build/dev or VK_GAME_BIN)"
      : !existsSync(REDIS) ? "no redis-server" : false,
}, async () => {
  const { context, page } = await openPage(suite.browser);
  try {
    await page.goto(`${suite.server.url}?server=${encodeURIComponent(serverUrl)}`);
    await waitForMenu(page);
    assert.equal(await stage(page), -1, "nothing connects before an online screen opens");
    await tapTag(page, TAGS.onlineQuick, "online quick-match picture");
    await typeName(page, "ZOE");
    await page.waitForFunction((lobby) => Module._vk_test_online_stage() === lobby, STAGE.lobby,
                               { timeout: 20000, polling: 100 });
    await tapTag(page, TAGS.quick + 2, "two-seat quick match");
    await page.waitForFunction((q) => Module._vk_test_online_stage() === q, STAGE.queued,
                               { timeout: 20000, polling: 100 });
    // Two computer clients ask for two-seat tables: one sits with the person. It takes a
    // second and a half over each move, so that the page sees the turn pass to it.
    start(exe, ["bots", "--server", serverUrl, "--players", "2", "--matches", "1",
                "--timeout-seconds", "180", "--think-ms", "1500"]);
    await page.waitForFunction((p) => Module._vk_test_online_stage() >= p, STAGE.playing,
                               { timeout: 60000, polling: 100 });
    // The person plays by touch: the turn passes to the computer client and comes back.
    const played = await playByTouch(page, { moves: 3, returns: 2 });
    assert.ok(played >= 3);
    await shoot(page, "online-after-moves.png");
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test("a friend's table link opens that table in another browser and the match starts", {
  skip: !exe ? "no vorna-korvel binary built (build/dev or VK_GAME_BIN)"
      : !existsSync(REDIS) ? "no redis-server" : false,
}, async () => {
  const host = await openPage(suite.browser);
  const guest = await openPage(suite.browser);
  try {
    const address = `${suite.server.url}?server=${encodeURIComponent(serverUrl)}`;
    await host.page.goto(address);
    await waitForMenu(host.page);
    await tapTag(host.page, TAGS.onlineFriends, "online friends picture");
    await typeName(host.page, "HANA");
    await tapTag(host.page, TAGS.openTable + 2, "two-seat private table");
    await reach(host.page, STAGE.atTable);
    const code = await host.page.evaluate(() => UTF8ToString(Module._vk_test_online_table()));
    assert.match(code, /^[2-9A-Z]{8}$/);

    // The link, as a friend would open it (its code in small letters too).
    await guest.page.goto(`${address}&room=${code.toLowerCase()}`);
    // The game goes past its menu; a first-time guest chooses a name, then sits down by itself
    // under that name.
    await guest.page.waitForFunction(() => window.Module && Module.calledRun && Module.vkMenuShown,
                                     null, { timeout: 60000, polling: 100 });
    await typeName(guest.page, "NOUR");
    await reach(guest.page, STAGE.atTable, 60000);
    assert.equal(await guest.page.evaluate(() => UTF8ToString(Module._vk_test_online_table())),
                 code);

    // Both sit under the names they chose.
    const names = (page) => page.evaluate(() => UTF8ToString(Module._vk_test_online_names()));
    const seated = (await names(guest.page)).split("\n");
    assert.equal(seated.length, 2);
    assert.equal(seated[1], "Nour");
    await host.page.waitForFunction(() => UTF8ToString(Module._vk_test_online_names()).includes("Nour"),
                                    null, { timeout: 20000, polling: 100 });
    // The table is full: the match starts for both.
    await reach(host.page, STAGE.playing);
    await reach(guest.page, STAGE.playing);
    assert.deepEqual(host.page.errors, []);
    assert.deepEqual(guest.page.errors, []);
  } finally {
    await host.context.close();
    await guest.context.close();
  }
});

test("the page's WebSocket speaks wss:// to a server with a certificate", {
  skip: !exe ? "no vorna-korvel binary built (build/dev or VK_GAME_BIN)"
      : !existsSync(REDIS) ? "no redis-server" : false,
}, async (t) => {
  if (!tlsUrl) return t.skip("no openssl command to make a certificate");
  const { context, page } = await openPage(suite.browser, { ...PHONE, ignoreHTTPSErrors: true });
  try {
    await page.goto(`${suite.server.url}?server=${encodeURIComponent(tlsUrl)}`);
    await waitForMenu(page);
    await tapTag(page, TAGS.onlineQuick, "online quick-match picture");
    await typeName(page, "TLS");
    // The lobby is reached only once the server has welcomed the page's hello.
    await page.waitForFunction((lobby) => Module._vk_test_online_stage() === lobby, STAGE.lobby,
                               { timeout: 20000, polling: 100 });
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});
