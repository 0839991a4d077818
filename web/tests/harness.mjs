// What the browser tests share: Debian's Chromium through playwright-core (never a downloaded
// browser), the site served on a free port of 127.0.0.1, a phone-shaped touch context, the page's
// errors collected, and the game's test hooks (app/web/WebTestHooks.cpp) read from the page.
import { inflateSync } from "node:zlib";
import { existsSync } from "node:fs";
import { resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serveSite } from "./serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const siteDir = resolve(process.env.VK_WEB_SITE || resolve(here, "../../build/web/site"));
export const PHONE = { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true,
                       deviceScaleFactor: 1 };
export const MENU_TAGS = { twoPlayers: 100112, continue: 1009, privacy: 10018 };
export const BOARD = { none: 0, suitChoice: 1, nextRound: 2, gameOver: 3, noCards: 4, leave: 5,
                       hint: 6 };

export function chromiumPath() {
  const path = process.env.VK_CHROMIUM || "/usr/bin/chromium";
  if (!existsSync(path)) throw new Error(`no Chromium at ${path}: run scripts/setup.sh`);
  return path;
}

export async function launch() {
  const args = ["--enable-unsafe-swiftshader", "--autoplay-policy=user-gesture-required"];
  // Chromium's sandbox refuses to start as root (CI); a user keeps it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// A served site and a browser, for one test file.
export async function startSuite() {
  if (!existsSync(resolve(siteDir, "index.html")))
    throw new Error(`no site in ${siteDir}: run scripts/web-build.sh`);
  const server = await serveSite(siteDir);
  const browser = await launch();
  return { server, browser, close: async () => { await browser.close(); await server.close(); } };
}

// A page in a fresh context (its own IndexedDB and service workers), with every console error and
// uncaught exception noted in page.errors.
export async function openPage(browser, options = PHONE) {
  const context = await browser.newContext(options);
  // Nothing leaves the machine: addresses elsewhere (the privacy page) get a stand-in page.
  await context.route((url) => url.hostname !== "127.0.0.1", (route) =>
    route.fulfill({ status: 200, contentType: "text/html", body: "<p>stand-in page</p>" }));
  const page = await context.newPage();
  page.errors = [];
  watchErrors(page);
  context.on("page", (p) => p !== page && watchErrors(p, page.errors, true));
  return { context, page };
}

function watchErrors(page, into = page.errors, other = false) {
  const errors = into || (page.errors = []);
  // Another tab (the privacy page, which is not served here) may fail to load; only the game's
  // own page must stay clean.
  if (other) return;
  page.on("console", (m) => { if (m.type() === "error") errors.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => errors.push(`exception: ${e.message}`));
}

export async function waitForMenu(page, timeout = 60000) {
  await page.waitForFunction(
    () => window.Module && Module.calledRun && Module.vkMenuShown && Module._vk_test_screen() === 1,
    null, { timeout, polling: 100 });
}

// Every change the game made so far is written to IndexedDB.
export async function kept(page) {
  await page.evaluate(() => Module.vkKept());
}

export async function screen(page) {
  return page.evaluate(() => (window.Module && Module.calledRun ? Module._vk_test_screen() : -1));
}

// Canvas pixels to the page's CSS pixels.
async function toCss(page, points) {
  return page.evaluate((pts) => {
    const c = Module.canvas;
    const sx = c.clientWidth / c.width, sy = c.clientHeight / c.height;
    return pts.map(([x, y]) => [x * sx, y * sy]);
  }, points);
}

export async function locate(page, tag) {
  const p = await page.evaluate((t) => {
    if (!Module._vk_test_locate(t)) return null;
    const at = Module._vk_test_points() >> 2;
    return [Module.HEAPF32[at], Module.HEAPF32[at + 1]];
  }, tag);
  return p ? (await toCss(page, [p]))[0] : null;
}

export async function tap(page, [x, y]) {
  await page.touchscreen.tap(x, y);
}

// A finger put down, moved in steps and lifted, as touch events of the browser.
export async function drag(page, from, to, steps = 6) {
  const cdp = await page.context().newCDPSession(page);
  const point = ([x, y]) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point(from) });
  for (let i = 1; i <= steps; i++) {
    const t = i / steps;
    const at = [from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t];
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: point(at) });
    await page.waitForTimeout(16);
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

export async function board(page) {
  return page.evaluate(() => Module._vk_test_board());
}

// {kind: 0 none | 1 tap | 2 drag, from, to} in CSS pixels, with the board and the hands (as
// hands() gives them) of the same frame: one look at the game, so they always agree.
export async function gesture(page) {
  const g = await page.evaluate(() => {
    const board = Module._vk_test_board();
    const kind = Module._vk_test_gesture();
    const at = Module._vk_test_points() >> 2;
    const f = Module.HEAPF32;
    const points = [[f[at], f[at + 1]], [f[at + 2], f[at + 3]]];
    const text = Module._vk_test_hands();
    const hands = new TextDecoder().decode(
      Module.HEAPU8.subarray(text, Module.HEAPU8.indexOf(0, text)));
    return { kind, points, board, hands };
  });
  const [from, to] = await toCss(page, g.points);
  return { kind: g.kind, from, to, board: g.board, hands: g.hands };
}

export async function hands(page) {
  return page.evaluate(() => {
    const at = Module._vk_test_hands();
    let end = at;
    while (Module.HEAPU8[end]) end++;
    return new TextDecoder().decode(Module.HEAPU8.subarray(at, end));
  });
}

// The page as a player sees it: {width, height, rgba} of a screenshot.
export async function snapshot(page) {
  return decodePng(await page.screenshot());
}

// Just enough of PNG for Chromium's screenshots: 8-bit RGB or RGBA, not interlaced.
export function decodePng(buf) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), name = buf.toString("ascii", at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (name === "IHDR") {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error("unexpected PNG format");
      type = data[9];
    } else if (name === "IDAT") idat.push(data);
    at += 12 + len;
  }
  const channels = type === 6 ? 4 : type === 2 ? 3 : 0;
  if (!channels) throw new Error(`PNG colour type ${type}`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, rgba = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      rgba[o] = line[x * channels]; rgba[o + 1] = line[x * channels + 1];
      rgba[o + 2] = line[x * channels + 2]; rgba[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba };
}

// How many distinct colours (in steps of 16 per channel) a picture holds, and the share of its
// pixels that are the felt's green.
export function colourStats({ width, height, rgba }) {
  const seen = new Set();
  let green = 0;
  for (let i = 0; i < width * height * 4; i += 4) {
    const r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    seen.add(((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
    if (g > r + 20 && g > b + 10) green++;
  }
  return { colours: seen.size, greenShare: green / (width * height) };
}
