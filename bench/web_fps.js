// web_fps.js - the page's frame rate at the start view in headless chromium,
// by the program's own report line, and the time per pixel work it gives
//
//   node bench/web_fps.js [SECONDS] [PAGE]     (default 10 s, build-web/roomview.html)
//
// The page is opened from the disk, a key ends the help, the start view is
// drawn for SECONDS, Escape ends the run; the report line's rate, the plane
// solves per frame and their quotient are printed. Needs puppeteer-core from
// tests/web (npm ci there) and chromium on PATH or in ROOMVIEW_CHROMIUM.
'use strict';

const path = require('node:path');
const {launchBrowser} = require(path.join(__dirname, '../tests/web/browser.js'));

const seconds = Number(process.argv[2] || 10);
const page_path = path.resolve(process.argv[3] || path.join(__dirname, '../build-web/roomview.html'));
const REPORT_START = "Bon ben c'est pas les images par secondes qui éffrayent: ";

(async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto('file://' + page_path);
    await page.waitForFunction(() => window.roomview && window.roomview.ready);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => roomview.framesShown() > 0);
    const solves0 = await page.evaluate(() => roomview.planeSolves());
    const frames0 = await page.evaluate(() => roomview.framesShown());
    await new Promise((r) => setTimeout(r, seconds * 1000));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => roomview.phase() === 'report');
    const line = (await page.evaluate(() => roomview.textScreen())).split('\n')[0];
    const frames = await page.evaluate(() => roomview.framesShown());
    const solves = await page.evaluate(() => roomview.planeSolves());
    if (!line.startsWith(REPORT_START)) throw new Error('no report line: ' + line);
    const fps = Number(line.slice(REPORT_START.length).trim());
    const perFrame = (solves - solves0) / (frames - frames0);
    console.log(`report line: ${line.trimEnd()}`);
    console.log(`frames: ${frames}, frame rate ${fps.toFixed(1)} fps, ${(1000 / fps).toFixed(2)} ms a frame`);
    console.log(`pixel works a frame: ${Math.round(perFrame)}, ${(1e9 / fps / perFrame).toFixed(1)} ns each`);
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
