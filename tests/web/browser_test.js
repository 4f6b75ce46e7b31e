// browser_test.js - the page in a real browser: Debian's chromium, headless,
// driven by puppeteer-core with the browser's own input events, checked
// against the native headless program after the same keys.
//
//   node --test browser_test.js     (ROOMVIEW_PAGE, ROOMVIEW_BINARY, ROOMVIEW_CHROMIUM)
//
// The page is served over HTTP on 127.0.0.1 for the walk, and opened from the
// disk once. The walk's keys are typed one at a time, each once the previous
// one has been read and drawn; the page's own record of the keys read per
// frame is then replayed by the native program, whose frames every sampled
// picture must equal, index for index.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {launchBrowser} = require('./browser.js');
const {readPng} = require('./png.js');

const ROOT = path.resolve(__dirname, '../..');
const PAGE = process.env.ROOMVIEW_PAGE || path.join(ROOT, 'build-web/roomview.html');
const BINARY = process.env.ROOMVIEW_BINARY || path.join(ROOT, 'build/roomview');
const REPORT_START = "Bon ben c'est pas les images par secondes qui éffrayent: ";
const RATE_FORM = /^[ -]\d\.\d{14}E[+-]\d{4}$/;

// The walk: puppeteer key names, and 'button:NAME' for an on-screen button.
const WALK = [
  'ArrowLeft', 'ArrowLeft', 'f', 'f', 'f', 'ArrowUp', 'g', 'g', 'ArrowDown', 'ArrowDown',
  'button:right', 'button:right', 'button:f', 'v', 'Delete', 'Delete', 'b', 'PageDown',
  'ArrowRight', 'ArrowRight', 'ArrowRight', 'f', 'f', 'f', 'f', 'ArrowUp', 'ArrowUp',
  'button:pagedown', 'button:delete', 'v', 'v', 'g', 'b', 'b', 'ArrowLeft', 'f', 'f',
  'ArrowDown', 'button:v', 'button:g', 'PageDown', 'PageDown', 'ArrowLeft', 'ArrowLeft',
  'ArrowLeft', 'f', 'f', 'f', 'ArrowUp', 'Delete', 'v', 'v', 'ArrowRight', 'b', 'g', 'f',
];
const MIN_FRAMES = 50;

let server, baseUrl, browser, page, work;
const downloads = () => path.join(work, 'downloads');

function serve(file) {
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      if (new URL(request.url, 'http://x').pathname !== '/roomview.html') {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
      fs.createReadStream(file).pipe(response);
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

// The native program's text screens (help, then report) for a key script.
function nativeRun(script, dumpDir) {
  const keys = path.join(work, 'native-' + Date.now() + '.keys');
  fs.writeFileSync(keys, script);
  const args = ['--video=none', '--keys=' + keys];
  if (dumpDir) args.push('--dump=' + dumpDir);
  return execFileSync(BINARY, args, {encoding: 'utf8'});
}

// The text screen as the headless program writes it: trailing blanks of each
// row and the empty rows at the bottom left out.
function trimmedScreen(text) {
  const rows = text.split('\n').map((r) => r.replace(/ +$/, ''));
  while (rows.length && rows[rows.length - 1] === '') rows.pop();
  return rows.map((r) => r + '\n').join('');
}

async function openPage(url) {
  const p = await browser.newPage();
  await p.setViewport({width: 1000, height: 800, deviceScaleFactor: 1});
  const errors = [];
  p.on('pageerror', (e) => errors.push(e.message));
  p.errors = errors;
  await p.goto(url);
  await p.waitForFunction(() => window.roomview && window.roomview.ready);
  return p;
}

const framesShown = () => page.evaluate(() => roomview.framesShown());

// Waits until at least `count` more frames than `from` are shown.
function framesPast(from, count) {
  return page.waitForFunction((f, c) => roomview.framesShown() >= f + c, {}, from, count);
}

// The picture's indices and the picture canvas's RGBA, both as base64, with
// the number of the frame they belong to, read in one go.
function sample() {
  return page.evaluate(() => {
    const toBase64 = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const canvas = document.getElementById('picture');
    const rgba = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    return {frame: roomview.framesShown(), picture: toBase64(roomview.picture()),
            canvas: toBase64(new Uint8Array(rgba.buffer))};
  });
}

async function press(key) {
  if (key.startsWith('button:')) await page.click(`#bar button[data-key="${key.slice(7)}"]`);
  else await page.keyboard.press(key);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'roomview-web-'));
  fs.mkdirSync(downloads());
  server = await serve(PAGE);
  baseUrl = `http://127.0.0.1:${server.address().port}/roomview.html`;
  browser = await launchBrowser();
  page = await openPage(baseUrl);
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads()});
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

test('the help screen is the native one, with the cursor after its last line', async () => {
  const native = nativeRun('enter\n');
  const help = native.slice(0, native.indexOf(REPORT_START));
  const text = await page.evaluate(() => roomview.textScreen());
  const rows = text.split('\n');
  assert.equal(rows.length, 25);
  for (const row of rows) assert.equal([...row].length, 80);
  assert.equal(trimmedScreen(text), help);
  assert.equal(await page.evaluate(() => roomview.phase()), 'help');
});

let prevented = [];

test('keys the program has no use for are left to the browser', async () => {
  await page.click('#screen');
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) =>
      keysSeen.push([e.key, e.defaultPrevented, e.ctrlKey || e.altKey || e.metaKey]));
  });
  for (const key of ['F12', 'Shift', 'Control+KeyA', 'Alt+KeyF']) {
    await page.keyboard.down(key.split('+')[0]);
    if (key.includes('+')) await page.keyboard.press(key.split('+')[1]);
    await page.keyboard.up(key.split('+')[0]);
  }
  const seen = await page.evaluate(() => keysSeen);
  assert.ok(seen.length >= 4);
  assert.deepEqual(seen.filter(([, p]) => p), [], 'none of them taken');
  assert.equal(await page.evaluate(() => roomview.phase()), 'help', 'and none typed');
});

test('a walk of real key presses draws the native frames, and the canvas shows them', async () => {
  await page.keyboard.press('Enter');
  await framesPast(0, 2);
  const samples = [await sample()];
  for (const key of WALK) {
    const from = await framesShown();
    await press(key);
    // Read after frame n, the key moves frame n + 1; two frames later it shows.
    await framesPast(from, 2);
    samples.push(await sample());
  }
  // The last view stands still: its picture file and the screen are checked.
  await framesPast(await framesShown(), 2);
  await page.click('#shot');
  const still = await sample();
  const screen = await page.screenshot({clip: await page.$eval('#picture', (c) => {
    const r = c.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  })});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => roomview.phase() === 'report');
  const frames = await framesShown();
  const script = await page.evaluate(() => roomview.keyScript());
  prevented = await page.evaluate(() => keysSeen.filter(([k, , modified]) =>
    !modified && ['ArrowLeft', 'f', 'Delete', 'PageDown', 'Enter', 'Escape'].includes(k)));
  assert.ok(frames >= MIN_FRAMES, `${frames} frames`);

  const dump = path.join(work, 'frames');
  const native = nativeRun(script, dump);
  const nativeFrames = fs.readdirSync(dump).filter((n) => n.endsWith('.png')).length;
  assert.equal(nativeFrames, frames, 'the replay shows as many frames');
  assert.ok(native.includes(REPORT_START));
  const framePng = (k) => readPng(fs.readFileSync(path.join(dump, `frame-${String(k).padStart(6, '0')}.png`)));

  let moving = 0;
  for (const s of [...samples, still]) {
    const want = framePng(s.frame);
    const got = Buffer.from(s.picture, 'base64');
    assert.ok(Buffer.from(want.pixels).equals(got), `frame ${s.frame}: indices differ`);
    const canvas = Buffer.from(s.canvas, 'base64');
    for (let i = 0; i < 64000; ++i) {
      const c = want.pixels[i] * 3;
      if (canvas[4 * i] !== want.palette[c] || canvas[4 * i + 1] !== want.palette[c + 1] ||
          canvas[4 * i + 2] !== want.palette[c + 2] || canvas[4 * i + 3] !== 255)
        assert.fail(`frame ${s.frame}: canvas pixel ${i % 320},${Math.floor(i / 320)} is not its palette colour`);
    }
    if (s !== samples[0] && !Buffer.from(samples[0].picture, 'base64').equals(got)) ++moving;
  }
  assert.ok(moving > WALK.length / 2, 'the walk moved the view');

  // On the screen: the middle of every picture pixel has its palette colour.
  const shot = readPng(screen), want = framePng(still.frame);
  const sx = shot.width / 320, sy = shot.height / 200;
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) {
      const at = (Math.floor((y + 0.5) * sy) * shot.width + Math.floor((x + 0.5) * sx)) * shot.channels;
      const c = want.pixels[y * 320 + x] * 3;
      for (let k = 0; k < 3; ++k)
        if (shot.pixels[at + k] !== want.palette[c + k])
          assert.fail(`screen: picture pixel ${x},${y} is not its palette colour`);
    }
  assert.equal(sx, Math.round(sx), 'a whole multiple across');

  // The picture file: the native program's, as a reader sees it.
  const file = path.join(downloads(), 'roomview-0001.png');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  const saved = readPng(fs.readFileSync(file));
  assert.deepEqual([saved.width, saved.height, saved.bitDepth, saved.colourType], [320, 200, 8, 3]);
  assert.deepEqual(saved.phys, want.phys);
  assert.ok(saved.palette.equals(want.palette), 'palette');
  assert.ok(Buffer.from(saved.pixels).equals(Buffer.from(want.pixels)), 'indices');
  assert.deepEqual(page.errors, []);
});

test('the program took its keys from the browser', () => {
  assert.ok(prevented.length >= 6);
  assert.deepEqual(prevented.filter(([, taken]) => !taken), []);
});

test('Escape shows the report line; a key ends the run, and it starts again', async () => {
  const rows = (await page.evaluate(() => roomview.textScreen())).split('\n');
  assert.ok(rows[0].startsWith(REPORT_START), rows[0]);
  assert.match(rows[0].slice(REPORT_START.length).trimEnd(), RATE_FORM);
  await page.keyboard.press('x');
  await page.waitForFunction(() => roomview.phase() === 'ended');
  assert.equal(await page.evaluate(() => roomview.exitCode()), 0);
  assert.ok((await page.evaluate(() => roomview.textScreen())).startsWith(REPORT_START));
  await page.click('#again');
  await page.waitForFunction(() => roomview.phase() === 'help');
  assert.equal(await framesShown(), 0);
  assert.ok((await page.evaluate(() => roomview.textScreen())).startsWith('tourner '));
  assert.equal(await page.evaluate(() => roomview.type('nosuchkey')), false);
  assert.equal(await page.evaluate(() => roomview.type('space')), true);
  await page.waitForFunction(() => roomview.framesShown() > 0);
});

test('the page opened from the disk runs too', async () => {
  const local = await openPage('file://' + PAGE);
  assert.ok((await local.evaluate(() => roomview.textScreen())).startsWith('tourner '));
  await local.click('#screen');
  await local.keyboard.press('Enter');
  await local.waitForFunction(() => roomview.framesShown() >= 3);
  assert.deepEqual(local.errors, []);
  await local.close();
});
