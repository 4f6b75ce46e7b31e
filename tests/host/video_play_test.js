// video_play_test.js - the program's web captures played to their end by a
// real browser: Debian's chromium, headless, through puppeteer-core.
//
//   node --test video_play_test.js     (ROOMVIEW_BINARY, ROOMVIEW_CHROMIUM)
//
// The native program captures a short walk headless as .mp4 and .webm; a page
// opened from the disk plays each in a <video>, which must load at 1600 x 1200,
// last the walk's frames at 70 a second and reach its end.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {launchBrowser} = require('../web/browser.js');

const ROOT = path.resolve(__dirname, '../..');
const BINARY = path.resolve(process.env.ROOMVIEW_BINARY || path.join(ROOT, 'build/roomview'));
// Line 1 at the help, then one line per frame: 41 frames.
const WALK = ['enter', ...Array(10).fill(['left', 'f', '', 'up']).flat(), 'escape'];
const FRAMES = WALK.length - 1;

let work, browser;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'roomview-video-'));
  fs.writeFileSync(path.join(work, 'walk.keys'), WALK.join('\n') + '\n');
  for (const ext of ['mp4', 'webm'])
    execFileSync(BINARY, ['--video=none', '--keys=walk.keys', '--capture=walk.' + ext], {cwd: work});
  fs.writeFileSync(path.join(work, 'play.html'), '<!doctype html><video muted playsinline></video>');
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, {recursive: true, force: true});
});

for (const ext of ['mp4', 'webm']) {
  test(`walk.${ext} plays to its end in chromium`, async () => {
    const page = await browser.newPage();
    await page.goto('file://' + path.join(work, 'play.html'));
    const result = await page.evaluate((src) => new Promise((resolve) => {
      const video = document.querySelector('video');
      const give = (how) => resolve({how, ended: video.ended, width: video.videoWidth,
                                     height: video.videoHeight, duration: video.duration,
                                     error: video.error && video.error.message});
      video.addEventListener('ended', () => give('ended'));
      video.addEventListener('error', () => give('error'));
      setTimeout(() => give('timeout'), 20000);
      video.src = src;
      video.play().catch((e) => resolve({how: 'refused', error: String(e)}));
    }), 'walk.' + ext);
    await page.close();
    assert.equal(result.how, 'ended', JSON.stringify(result));
    assert.equal(result.ended, true);
    assert.deepEqual([result.width, result.height], [1600, 1200]);
    assert.ok(Math.abs(result.duration - FRAMES / 70) < 0.05, `duration ${result.duration}, ${FRAMES} frames`);
  });
}
