// browser_test.js - the page in a real browser: Debian's chromium, headless,
// driven by puppeteer-core with the browser's own input events, checked
// against the native headless program after the same keys.
//
//   node --test browser_test.js     (ROOMVIEW_PAGE, ROOMVIEW_BINARY, ROOMVIEW_CHROMIUM)
//
// The page is served over HTTP on 127.0.0.1 for the walk, and opened from the
// disk once. ROOMVIEW_PAGE_SERVER=serve-web (browser_threads_test.js) serves
// it with tools/serve-web, whose headers give the page shared memory: the
// whole suite then runs on the threaded page, which must also draw the
// one-thread page's frames. Otherwise a plain server here serves it without
// them, as any host would, and it draws on one thread. The walk's keys are typed one at a time, each once the previous
// one has been read and drawn; the page's own record of the keys read per
// frame is then replayed by the native program, whose frames every sampled
// picture must equal, index for index.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {execFileSync, spawn} = require('node:child_process');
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
const ISOLATED = process.env.ROOMVIEW_PAGE_SERVER === 'serve-web';
// The threads the native default draws with: the processors, up to 8.
const MOST_THREADS = 8;

let server, baseUrl, browser, page, work;
const downloads = () => path.join(work, 'downloads');

// A file the page downloaded, once it is there.
async function downloaded(name, encoding) {
  const file = path.join(downloads(), name);
  for (let i = 0; i < 200 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  return fs.readFileSync(file, encoding);
}

// tools/serve-web on a port the system picks; resolves to its address.
function serveWeb(file) {
  const s = spawn('python3', [path.join(ROOT, 'tools/serve-web'), file, '--port=0', '--no-open'],
                  {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    s.on('exit', (code) => reject(new Error(`tools/serve-web ended (exit ${code})`)));
    let said = '';
    s.stdout.on('data', (d) => {
      said += d;
      const url = /http:\/\/\S+/.exec(said);
      if (url) resolve({url: url[0], close: () => { s.removeAllListeners('exit'); s.kill(); }});
    });
  });
}

function serve(file) {
  if (ISOLATED) return serveWeb(file);
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      if (new URL(request.url, 'http://x').pathname !== '/roomview.html') {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
      fs.createReadStream(file).pipe(response);
    });
    s.listen(0, '127.0.0.1', () => resolve({url: `http://127.0.0.1:${s.address().port}/roomview.html`,
                                            close: () => s.close()}));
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
  if (key.startsWith('button:')) await page.click(`button[data-key="${key.slice(7)}"]`);
  else await page.keyboard.press(key);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'roomview-web-'));
  fs.mkdirSync(downloads());
  server = await serve(PAGE);
  baseUrl = server.url;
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
  await page.click('#status');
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
  await page.click('#shot43');
  const still = await sample();
  const screen = await page.screenshot({clip: await page.$eval('#view', (c) => {
    const r = c.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  })});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => roomview.phase() === 'report');
  const frames = await framesShown();
  // The keys as the page saves them: what it read, in the recorder's form.
  await page.click('#savekeys');
  const script = await downloaded('roomview-0001.keys', 'utf8');
  assert.equal(script, await page.evaluate(() => roomview.keyScript()));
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

  // On the screen, enlarged by whole multiples and smoothed the rest of the
  // way: the middle of every picture pixel whose neighbours share its colour
  // has that colour exactly.
  const shot = readPng(screen), want = framePng(still.frame);
  const sx = shot.width / 320, sy = shot.height / 200;
  const index = (x, y) => want.pixels[Math.min(199, Math.max(0, y)) * 320 + Math.min(319, Math.max(0, x))];
  let checked = 0;
  for (let y = 0; y < 200; ++y)
    for (let x = 0; x < 320; ++x) {
      const i = index(x, y);
      let uniform = true;
      for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx) if (index(x + dx, y + dy) !== i) uniform = false;
      if (!uniform) continue;
      ++checked;
      const at = (Math.floor((y + 0.5) * sy) * shot.width + Math.floor((x + 0.5) * sx)) * shot.channels;
      for (let k = 0; k < 3; ++k)
        if (Math.abs(shot.pixels[at + k] - want.palette[i * 3 + k]) > 1)
          assert.fail(`screen: picture pixel ${x},${y} is not its palette colour`);
    }
  assert.ok(checked > 32000, `${checked} pixels checked`);
  assert.ok(Math.abs(shot.width * 3 - shot.height * 4) <= 4, `the picture is 4:3 (${shot.width}x${shot.height})`);

  // The picture file: the native program's, as a reader sees it.
  const saved = readPng(await downloaded('roomview-0001.png'));
  assert.deepEqual([saved.width, saved.height, saved.bitDepth, saved.colourType], [320, 200, 8, 3]);
  assert.deepEqual(saved.phys, want.phys);
  assert.ok(saved.palette.equals(want.palette), 'palette');
  assert.ok(Buffer.from(saved.pixels).equals(Buffer.from(want.pixels)), 'indices');
  // The same encoder as the native program's: the very bytes of its frame.
  const savedBytes = await downloaded('roomview-0001.png');
  const nativeFile = fs.readFileSync(path.join(dump, `frame-${String(still.frame).padStart(6, '0')}.png`));
  assert.ok(savedBytes.equals(nativeFile),
            `the picture file is the native one (${savedBytes.length} bytes against ${nativeFile.length})`);
  // As seen: 1600x1200, every 5x6 block one pixel of the exact picture.
  const big = readPng(await downloaded('roomview-0001-4x3.png'));
  assert.deepEqual([big.width, big.height, big.colourType, big.phys], [1600, 1200, 3, null]);
  assert.ok(big.palette.equals(want.palette), 'palette');
  for (let y = 0; y < 1200; ++y)
    for (let x = 0; x < 1600; ++x)
      if (big.pixels[y * 1600 + x] !== want.pixels[Math.floor(y / 6) * 320 + Math.floor(x / 5)])
        assert.fail(`4:3 picture: pixel ${x},${y} is not its block's`);
  assert.deepEqual(page.errors, []);
});

test(ISOLATED ? 'served with the isolation headers, the page draws on a thread per processor, up to 8'
              : 'served without the isolation headers, the page draws on one thread', async () => {
  const [isolated, processors, threads] =
    await page.evaluate(() => [crossOriginIsolated, navigator.hardwareConcurrency, roomview.drawingThreads()]);
  assert.equal(isolated, ISOLATED);
  if (!ISOLATED) {
    assert.equal(threads, 1);
    return;
  }
  assert.ok(processors > 1, `the browser reports ${processors} processor: the threaded page needs two`);
  assert.equal(threads, Math.min(processors, MOST_THREADS));
  // The walk's frames were drawn in bands: every other thread has started,
  // each in a worker of its own.
  assert.equal(await page.evaluate(() => PThread.runningWorkers.length), threads - 1);
});

test('the program took its keys from the browser', () => {
  assert.ok(prevented.length >= 6);
  assert.deepEqual(prevented.filter(([, taken]) => !taken), []);
});

test('Escape shows the report line; one key ends the run and starts again', async () => {
  const rows = (await page.evaluate(() => roomview.textScreen())).split('\n');
  assert.ok(rows[0].startsWith(REPORT_START), rows[0]);
  assert.match(rows[0].slice(REPORT_START.length).trimEnd(), RATE_FORM);
  assert.match(await page.evaluate(() => roomview.status()), /une touche termine/);
  await page.keyboard.press('x');
  await page.waitForFunction(() => roomview.phase() === 'help');
  assert.equal(await framesShown(), 0);
  assert.ok((await page.evaluate(() => roomview.textScreen())).startsWith('tourner '));
  assert.equal(await page.evaluate(() => roomview.type('nosuchkey')), false);
  assert.equal(await page.evaluate(() => roomview.type('space')), true);
  await page.waitForFunction(() => roomview.framesShown() > 0);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => roomview.phase() === 'report');
  await page.click('#again');
  await page.waitForFunction(() => roomview.phase() === 'help' && roomview.framesShown() === 0);
});

test('the page opened from the disk runs too', async () => {
  const local = await openPage('file://' + PAGE);
  assert.ok((await local.evaluate(() => roomview.textScreen())).startsWith('tourner '));
  assert.equal(await local.evaluate(() => roomview.drawingThreads()), 1, 'a file has no shared memory');
  await local.click('#screen');
  await local.keyboard.press('Enter');
  await local.waitForFunction(() => roomview.framesShown() >= 3);
  assert.deepEqual(local.errors, []);
  await local.close();
});

// --- keys in and out: the native program's walks replayed in the page -------

const zlib = require('node:zlib');
const linkOf = (script) => baseUrl + '#keys=' + zlib.deflateRawSync(Buffer.from(script)).toString('base64url');

// A walk of `frames` frames from a seeded generator: mostly one key alone,
// some empty lines, now and then two keys at once (which move nothing).
function walkScript(frames, seed) {
  const keys = ['left', 'right', 'up', 'down', 'f', 'v', 'g', 'b', 'delete', 'pagedown'];
  let x = seed >>> 0;
  const next = (n) => { x = (Math.imul(x, 1103515245) + 12345) >>> 0; return (x >>> 16) % n; };
  const lines = ['enter'];
  for (let k = 1; k < frames; ++k) {
    const r = next(10);
    lines.push(r < 2 ? '' : r < 9 ? keys[next(keys.length)] : keys[next(10)] + ' ' + keys[next(10)]);
  }
  lines.push('escape', 'enter');
  return lines.join('\n') + '\n';
}

// The native program's record of a walk and its frames.
function nativeWalk(frames, seed) {
  const dir = fs.mkdtempSync(path.join(work, 'walk-'));
  fs.writeFileSync(path.join(dir, 'walk.keys'), walkScript(frames, seed));
  execFileSync(BINARY, ['--video=none', '--keys=' + path.join(dir, 'walk.keys'),
                        '--record=' + path.join(dir, 'recorded.keys'), '--dump=' + path.join(dir, 'frames')]);
  const frame = (k) => readPng(fs.readFileSync(path.join(dir, 'frames', `frame-${String(k).padStart(6, '0')}.png`))).pixels;
  const count = fs.readdirSync(path.join(dir, 'frames')).length;
  return {recorded: fs.readFileSync(path.join(dir, 'recorded.keys'), 'utf8'), file: path.join(dir, 'recorded.keys'), frame, count};
}

const pictureOf = (p) => p.evaluate(() => btoa(String.fromCharCode(...roomview.picture())));
const samePicture = async (p, pixels) => Buffer.from(await pictureOf(p), 'base64').equals(Buffer.from(pixels));

// Every frame's picture, hashed as it is shown, while the page at url
// replays a walk; with the threads it drew on.
async function replayHashes(url, script) {
  const p = await openPage(url);
  const hashes = await p.evaluate(async (text) => {
    const seen = [];
    const step = Module._rv_web_step;
    const hashed = function () {
      const phase = step.apply(null, arguments);
      // The export's first call binds it in the wrapper's place: put it back.
      Module._rv_web_step = hashed;
      const frame = roomview.framesShown();
      if (frame !== (seen.length ? seen[seen.length - 1][0] : 0)) {
        let h = 0x811c9dc5;
        for (const b of roomview.picture()) h = Math.imul(h ^ b, 16777619);
        seen.push([frame, h >>> 0]);
      }
      return phase;
    };
    Module._rv_web_step = hashed;
    roomview.replay(text);
    while (roomview.phase() !== 'report') await new Promise((r) => setTimeout(r, 20));
    return seen;
  }, script);
  const threads = await p.evaluate(() => roomview.drawingThreads());
  assert.deepEqual(p.errors, []);
  await p.close();
  return {hashes, threads};
}

if (ISOLATED) {
  // The threaded page's files a partial copy leaves out: the page ends up
  // drawing on one thread, at once or after loading itself again.
  const THREADED = ['roomview-threads.js', 'roomview-threads.wasm', 'roomview-threads.worker.js'];
  for (const missing of [THREADED, ['roomview-threads.wasm'], ['roomview-threads.worker.js']]) {
    test(`served with the headers but without ${missing.join(', ')}, the page draws on one thread`, async () => {
      const alone = fs.mkdtempSync(path.join(work, 'alone-'));
      for (const name of ['roomview.html', ...THREADED.filter((f) => !missing.includes(f))]) {
        fs.copyFileSync(path.join(path.dirname(PAGE), name), path.join(alone, name));
      }
      const bare = await serveWeb(path.join(alone, 'roomview.html'));
      try {
        const p = await openPage(bare.url);
        const warnings = [];
        p.on('console', (m) => { if (/^warn/.test(m.type())) warnings.push(m.text()); });
        assert.deepEqual(await p.evaluate(() => [crossOriginIsolated, roomview.drawingThreads()]), [true, 1]);
        // Errors of the threaded program's failed start are the first load's.
        const before = p.errors.length;
        await p.keyboard.press('Enter');
        await p.waitForFunction(() => roomview.framesShown() >= 3);
        assert.deepEqual(p.errors.slice(before), []);
        // A reload starts the threaded program again, and it fails again.
        await p.reload();
        await p.waitForFunction(() => window.roomview && window.roomview.ready);
        assert.equal(await p.evaluate(() => roomview.drawingThreads()), 1);
        if (missing.length < THREADED.length) {
          assert.ok(warnings.some((w) => /threaded program could not start/.test(w)), warnings.join('\n'));
        }
        await p.close();
      } finally {
        bare.close();
      }
    });
  }

  test('served with the headers to a browser that reports one processor, the page draws on one thread', async () => {
    const p = await browser.newPage();
    p.errors = [];
    p.on('pageerror', (e) => p.errors.push(e.message));
    await p.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', {get: () => 1});
    });
    await p.goto(baseUrl);
    await p.waitForFunction(() => window.roomview && window.roomview.ready);
    assert.deepEqual(await p.evaluate(() => [crossOriginIsolated, roomview.drawingThreads()]), [true, 1]);
    await p.keyboard.press('Enter');
    await p.waitForFunction(() => roomview.framesShown() >= 3);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('the threaded page draws every frame of a walk as the one-thread page does', async () => {
    const script = walkScript(80, 5);
    const one = await replayHashes('file://' + PAGE, script);
    const many = await replayHashes(baseUrl, script);
    assert.equal(one.threads, 1);
    assert.ok(many.threads > 1, `${many.threads} threads`);
    assert.equal(one.hashes.length, 80);
    assert.deepEqual(one.hashes.map(([frame]) => frame), Array.from({length: 80}, (_, k) => k + 1), 'every frame hashed');
    assert.ok(new Set(one.hashes.map(([, h]) => h)).size > 40, 'the walk moved the view');
    assert.deepEqual(many.hashes, one.hashes);
  });
}

test('a natively recorded walk, opened as a link, replays paced to the native frames', async () => {
  const walk = nativeWalk(60, 7);
  const p = await openPage(linkOf(walk.recorded));
  await p.waitForFunction(() => roomview.framesShown() >= 5);
  assert.ok(await p.evaluate(() => roomview.replayState() !== null));
  await p.keyboard.press('Space');  // pause
  await p.waitForFunction(() => roomview.replayState().paused);
  const at = await p.evaluate(() => roomview.framesShown());
  assert.ok(await samePicture(p, walk.frame(at)), `frame ${at}`);
  assert.match(await p.evaluate(() => roomview.status()), new RegExp(`replay en pause · image ${at} · 70`));
  // Paused, it stays; '.' and the right arrow step one frame each.
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await p.evaluate(() => roomview.framesShown()), at);
  await p.keyboard.press('.');
  await p.waitForFunction((f) => roomview.framesShown() === f + 1, {}, at);
  await p.keyboard.press('ArrowRight');
  await p.waitForFunction((f) => roomview.framesShown() === f + 2, {}, at);
  assert.ok(await samePicture(p, walk.frame(at + 2)), `frame ${at + 2}`);
  await p.keyboard.press('+');
  assert.equal((await p.evaluate(() => roomview.replayState())).rate, 140);
  await p.keyboard.press('Space');
  // The script's Escape ends the loop; the keys typed meanwhile were controls.
  await p.waitForFunction(() => roomview.phase() === 'report', {timeout: 10000});
  assert.equal(await p.evaluate(() => roomview.framesShown()), walk.count);
  assert.equal(await p.evaluate(() => roomview.keyScript()), walk.recorded.replace(/enter\n$/, '\n'),
               'the page records the replayed walk');
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a walk opened with the file picker or dropped on the page replays; the live keys take over', async () => {
  const walk = nativeWalk(30, 11);
  const p = await openPage(baseUrl);
  const [chooser] = await Promise.all([p.waitForFileChooser(), p.click('#openkeys')]);
  await chooser.accept([walk.file]);
  await p.waitForFunction(() => roomview.phase() === 'report', {timeout: 10000});
  assert.equal(await p.evaluate(() => roomview.framesShown()), walk.count);
  assert.equal(await p.evaluate(() => roomview.keyScript()), walk.recorded.replace(/enter\n$/, '\n'));
  // Dropped, without its Escape: at the script's end the keyboard takes over.
  const open = walk.recorded.split('\n').slice(0, 20).join('\n') + '\n';
  await p.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'walk.keys'));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
  }, open);
  await p.waitForFunction(() => roomview.framesShown() >= 19 && roomview.replayState() === null, {timeout: 10000});
  assert.equal(await p.evaluate(() => roomview.phase()), 'frames');
  const live = await p.evaluate(() => roomview.framesShown());
  await p.keyboard.press('f');
  await p.waitForFunction((f) => roomview.keyScript().split('\n').slice(f).includes('f'), {}, live);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('Share makes a link the native format decodes; a long walk fits in 4 KB; a bad link starts as usual', async () => {
  const p = await openPage(baseUrl);
  const long = nativeWalk(1000, 3).recorded;
  const link = await p.evaluate((s) => roomview.shareLink(s), long);
  assert.ok(link.length < 4096, `${link.length} characters`);
  const packed = Buffer.from(link.slice(link.indexOf('#keys=') + 6), 'base64url');
  assert.equal(zlib.inflateRawSync(packed).toString('utf8'), long);
  for (const bad of ['#keys=%%%', '#keys=AAAA', '#keys=']) {
    const q = await openPage(baseUrl + bad);
    assert.match(await q.evaluate(() => roomview.status()), /lien illisible/, bad);
    assert.equal(await q.evaluate(() => roomview.phase()), 'help');
    await q.keyboard.press('Enter');
    await q.waitForFunction(() => roomview.framesShown() > 2);
    assert.deepEqual(q.errors, [], bad);
    await q.close();
  }
  await p.close();
});

// --- the page on phones and desktops -------------------------------------

const rectOf = (p, selector) => p.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return {x: r.x, y: r.y, w: r.width, h: r.height};
});
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

for (const device of [
  {name: 'a phone in portrait', width: 390, height: 844, scale: 3, touch: true},
  {name: 'a phone in landscape', width: 844, height: 390, scale: 3, touch: true},
  {name: 'a desktop', width: 1920, height: 1080, scale: 1, touch: false},
]) {
  test(`${device.name}: the screens share the 4:3 area, buttons fit thumbs beside it, taps and drags work`, async () => {
    const p = await browser.newPage();
    p.errors = [];
    p.on('pageerror', (e) => p.errors.push(e.message));
    await p.setViewport({width: device.width, height: device.height, deviceScaleFactor: device.scale,
                         isMobile: device.touch, hasTouch: device.touch});
    await p.goto(baseUrl);
    await p.waitForFunction(() => window.roomview && roomview.ready);
    const text = await rectOf(p, '#view');
    if (device.width < device.height) {
      assert.ok(Math.abs(text.w - device.width) <= 1, `full width: ${text.w}`);
      assert.ok(text.h / 25 >= 11.6, `${text.h / 25} px a row`);
    } else {
      assert.ok(text.h >= 0.95 * device.height, `${text.h} of ${device.height} px tall`);
      assert.ok(text.h / 25 >= 15);
    }
    assert.ok(Math.abs(text.w * 3 - text.h * 4) <= 4, 'the text screen is 4:3');
    const buttons = await p.$$eval('button', (all) => all.map((b) => {
      const r = b.getBoundingClientRect();
      return {name: b.id || b.dataset.key, x: r.x, y: r.y, w: r.width, h: r.height};
    }));
    for (const b of buttons) {
      assert.ok(b.w >= 44 && b.h >= 44, `${b.name}: ${b.w}x${b.h}`);
      assert.ok(!overlaps(b, text), `${b.name} is over the screen`);
      assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= device.width && b.y + b.h <= device.height, `${b.name} on the page`);
    }
    const centre = {x: text.x + text.w / 2, y: text.y + text.h / 2};
    if (device.touch) await p.touchscreen.tap(centre.x, centre.y);
    else await p.mouse.click(centre.x, centre.y);
    await p.waitForFunction(() => roomview.framesShown() >= 3);
    const picture = await rectOf(p, '#view');
    for (const k of ['x', 'y', 'w', 'h']) assert.ok(Math.abs(picture[k] - text[k]) <= 2, `picture ${k}`);
    // A drag to the right turns the view right, one key a frame.
    const before = await pictureOf(p);
    if (device.touch) {
      await p.touchscreen.touchStart(centre.x - 60, centre.y);
      for (let k = 1; k <= 10; ++k) {
        await p.touchscreen.touchMove(centre.x - 60 + 12 * k, centre.y);
        await p.waitForFunction((f) => roomview.framesShown() > f, {}, await p.evaluate(() => roomview.framesShown()));
      }
      await p.touchscreen.touchEnd();
    } else {
      await p.mouse.move(centre.x - 60, centre.y);
      await p.mouse.down();
      for (let k = 1; k <= 10; ++k) await p.mouse.move(centre.x - 60 + 12 * k, centre.y, {steps: 2});
      await p.mouse.up();
    }
    await p.waitForFunction((f) => roomview.framesShown() > f + 2, {}, await p.evaluate(() => roomview.framesShown()));
    const turns = (await p.evaluate(() => roomview.keyScript())).split('\n').filter((l) => l === 'right').length;
    assert.ok(turns >= 5, `${turns} right turns`);
    assert.ok(!(await p.evaluate(() => roomview.keyScript())).split('\n').includes('right right'), 'one key a frame');
    assert.notEqual(await pictureOf(p), before, 'the view turned');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
}

test('Tab moves the focus to the buttons; a click beside them keeps the keys for the program', async () => {
  const p = await openPage(baseUrl);
  const bar = await rectOf(p, '#tools');
  await p.mouse.click(2, bar.y + bar.h - 2);  // no button there
  const focused = [];
  for (let k = 0; k < 4; ++k) {
    await p.keyboard.press('Tab');
    focused.push(await p.evaluate(() => document.activeElement.tagName + ':' + (document.activeElement.id || document.activeElement.dataset.key)));
  }
  assert.ok(focused.filter((f) => f.startsWith('BUTTON:')).length >= 3, focused.join(' '));
  await p.keyboard.down('Shift');
  await p.keyboard.press('Tab');
  await p.keyboard.up('Shift');
  assert.equal(await p.evaluate(() => roomview.phase()), 'help', 'Tab is not typed');
  assert.deepEqual(await rectOf(p, '#tools'), bar, 'the bar stays where it is');
  await p.keyboard.press('f');  // not a button's key: the program's
  await p.waitForFunction(() => roomview.phase() === 'frames');
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('Film records the screen as a WebM file', async () => {
  const p = await openPage(baseUrl);
  const cdp = await p.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads()});
  await p.keyboard.press('Enter');
  await p.click('#film');
  await p.waitForFunction(() => /^● film · /.test(roomview.status()));
  await p.waitForFunction((f) => roomview.framesShown() > f + 30, {}, await p.evaluate(() => roomview.framesShown()));
  await p.click('#film');
  const film = await downloaded('roomview-0001.webm');
  assert.ok(film.length > 1000 && film.readUInt32BE(0) === 0x1A45DFA3, `${film.length} bytes, not WebM`);
  assert.deepEqual(p.errors, []);
  await p.close();
});

test('a hidden tab draws no frame; back in view it waits for a key', async () => {
  const p = await openPage(baseUrl);
  await p.keyboard.press('Enter');
  await p.waitForFunction(() => roomview.framesShown() >= 3);
  const other = await browser.newPage();
  await other.bringToFront();
  await p.waitForFunction(() => roomview.held());
  const hidden = await p.evaluate(() => roomview.framesShown());
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await p.evaluate(() => roomview.framesShown()), hidden);
  await p.bringToFront();
  await other.close();
  await p.waitForFunction(() => document.visibilityState === 'visible');
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await p.evaluate(() => roomview.framesShown()), hidden);
  assert.match(await p.evaluate(() => roomview.status()), /en pause/);
  await p.keyboard.press('f');
  await p.waitForFunction((f) => roomview.framesShown() > f + 3, {}, hidden);
  assert.doesNotMatch(await p.evaluate(() => roomview.status()), /en pause/);
  assert.deepEqual(p.errors, []);
  await p.close();
});
