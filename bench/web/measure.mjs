// Measures the browser build in Debian's headless Chromium (software WebGL), on the site served
// compressed from 127.0.0.1 by the tests' server:
//   - bytes a first visit downloads until the first menu frame, per picture set (the screen shape
//     decides the set), as sent on the wire (gzip);
//   - time from navigation to the first menu frame, first and second visit, against the minimal
//     SDL page built the same way (build/web/minimal-site), in the same browser, interleaved;
//   - at a four-seat table at rest (the human to play): frames drawn per second and the page's
//     memory (JS heap from the DevTools protocol, and the wasm memory).
// Usage: node bench/web/measure.mjs [RUNS]   (after scripts/web-build.sh and
//        cmake --build --preset web --target web_minimal)
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launch, locate, tap, gesture, siteDir, waitForMenu } from "../../web/tests/harness.mjs";
import { serveSite } from "../../web/tests/serve.mjs";

const runs = Number(process.argv[2] || 5);
const here = dirname(fileURLToPath(import.meta.url));
const minimalDir = resolve(here, "../../build/web/minimal-site");
for (const name of readdirSync(minimalDir))
  if (/\.(js|wasm|html)$/.test(name))
    writeFileSync(resolve(minimalDir, name + ".gz"), gzipSync(readFileSync(resolve(minimalDir, name)), { level: 9 }));

const site = await serveSite(siteDir);
const minimal = await serveSite(minimalDir);
const browser = await launch();
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(", ")})`;

async function firstVisit(options) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  site.resetCounts();
  await page.goto(site.url);
  await waitForMenu(page);
  const ms = await page.evaluate(() => Module.vkMenuShown);
  const bytes = [...site.sent.entries()];
  return { context, page, ms, bytes };
}

// Bytes per picture set.
const shapes = [
  ["small (res480): 480x320, DPR 1", { viewport: { width: 480, height: 320 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true }],
  ["middle (res1024): 844x390, DPR 1", { viewport: { width: 844, height: 390 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true }],
  ["large (res2048): 844x390, DPR 3", { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
];
for (const [label, options] of shapes) {
  const { context, bytes } = await firstVisit(options);
  // The service worker keeps the rest of this version's files after the first frame.
  const total = bytes.reduce((n, [, b]) => n + b, 0);
  console.log(`first visit, ${label}: ${(total / 1e6).toFixed(2)} MB until the menu: ` +
              bytes.map(([p, b]) => `${p} ${(b / 1e6).toFixed(2)}`).join(", "));
  await context.close();
}

// Time to the first frame.
const phone = shapes[1][1];
const game1 = [], game2 = [], base = [];
for (let i = 0; i < runs; i++) {
  const { context, page, ms } = await firstVisit(phone);
  game1.push(ms);
  await page.evaluate(() => Module.vkKept());
  await page.reload();
  await waitForMenu(page);
  game2.push(await page.evaluate(() => Module.vkMenuShown));
  await context.close();
  const c2 = await browser.newContext(phone);
  const p2 = await c2.newPage();
  await p2.goto(minimal.url);
  await p2.waitForFunction(() => window.Module && Module.vkFirstFrame, null, { timeout: 60000, polling: 10 });
  base.push(await p2.evaluate(() => Module.vkFirstFrame));
  await c2.close();
}
console.log(`first menu frame, first visit: ${fmt(game1)}`);
console.log(`first menu frame, second visit: ${fmt(game2)}`);
console.log(`minimal SDL page, first frame: ${fmt(base)}`);
console.log(`ratio (medians): first visit ${(median(game1) / median(base)).toFixed(2)}, second ${(median(game2) / median(base)).toFixed(2)}`);

// At rest at a four-seat table.
{
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  await page.goto(site.url);
  await waitForMenu(page);
  // A new player's first match is the tutorial's deal, whose hints move: it is left first.
  await tap(page, await locate(page, 100112));
  await page.waitForFunction(() => Module._vk_test_gesture() !== 0, null, { timeout: 60000 });
  await page.focus("#canvas");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => Module._vk_test_board() === 5, null, { timeout: 10000 });
  await page.waitForTimeout(500);
  await tap(page, await locate(page, 5015));
  await page.waitForFunction(() => Module._vk_test_screen() === 1, null, { timeout: 20000 });
  await page.waitForTimeout(500);
  await tap(page, await locate(page, 100114));
  const end = Date.now() + 60000;
  while ((await gesture(page)).kind === 0 && Date.now() < end) await page.waitForTimeout(100);
  await page.waitForTimeout(2000);
  const seconds = 10;
  const before = await page.evaluate(() => Module.vkDrawnFrames);
  await page.waitForTimeout(seconds * 1000);
  const after = await page.evaluate(() => Module.vkDrawnFrames);
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = await cdp.send("Runtime.getHeapUsage");
  const wasm = await page.evaluate(() => Module.HEAP8.buffer.byteLength);
  console.log(`four-seat table at rest: ${((after - before) / seconds).toFixed(2)} frames drawn per second over ${seconds} s; ` +
              `JS heap ${(heap.usedSize / 1e6).toFixed(1)} MB used (${(heap.totalSize / 1e6).toFixed(1)} MB total), wasm memory ${(wasm / 1e6).toFixed(1)} MB`);
  await context.close();
}
await browser.close();
await site.close();
await minimal.close();
