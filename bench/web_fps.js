// web_fps.js - the page's frame rate at the start view in headless chromium,
// by the program's own report line, and the time per pixel work it gives
//
//   node bench/web_fps.js [SECONDS] [PAGE] [--from=disk|served|both] [--rounds=N]
//                         [--processors=N]
//
// (default 10 s, build-web/roomview.html, disk, one round). The page is
// opened from the disk (the one-thread page), or served by tools/serve-web on
// a free port, with the headers that give it shared memory (the threaded
// page, as many drawing threads as the browser reports processors, up to 8;
// chromium counts those the process may run on, so `taskset` bounds them);
// `both` alternates the two, round after round. In each run a key ends the
// help, the start view is drawn for SECONDS, Escape ends the run; the report
// line's rate, the threads, the plane solves per frame and their quotient
// are printed, with the load average at the run's end. --processors=N makes
// the page see a browser that reports N processors (so the threaded page
// draws on up to N threads). Needs puppeteer-core
// from tests/web (npm ci there) and chromium on PATH or in ROOMVIEW_CHROMIUM.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {spawn} = require('node:child_process');
const {launchBrowser} = require(path.join(__dirname, '../tests/web/browser.js'));

const REPORT_START = "Bon ben c'est pas les images par secondes qui éffrayent: ";

function parse(args) {
  const o = {seconds: 10, page: path.join(__dirname, '../build-web/roomview.html'), from: 'disk', rounds: 1};
  const positional = [];
  for (const arg of args) {
    let m;
    if ((m = /^--from=(disk|served|both)$/.exec(arg))) o.from = m[1];
    else if ((m = /^--rounds=([1-9]\d*)$/.exec(arg))) o.rounds = Number(m[1]);
    else if ((m = /^--processors=([1-9]\d*)$/.exec(arg))) o.processors = Number(m[1]);
    else if (arg.startsWith('-')) throw new Error(`unknown option '${arg}'`);
    else positional.push(arg);
  }
  if (positional[0] !== undefined) o.seconds = Number(positional[0]);
  if (positional[1] !== undefined) o.page = positional[1];
  if (!(o.seconds > 0)) throw new Error(`SECONDS must be a positive number, not '${positional[0]}'`);
  o.page = path.resolve(o.page);
  return o;
}

// tools/serve-web on a port the system picks: its address, and the server.
function serve(page) {
  const server = spawn('python3', [path.join(__dirname, '../tools/serve-web'), page, '--port=0', '--no-open'],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`tools/serve-web ended (exit ${code})`)));
    let said = '';
    server.stdout.on('data', (d) => {
      said += d;
      const url = /http:\/\/\S+/.exec(said);
      if (url) resolve({url: url[0], server});
    });
  });
}

async function measure(browser, url, seconds, processors) {
  const page = await browser.newPage();
  try {
    if (processors) {
      await page.evaluateOnNewDocument((n) => {
        Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', {get: () => n});
      }, processors);
    }
    await page.goto(url);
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
    const threads = await page.evaluate(() => roomview.drawingThreads());
    if (!line.startsWith(REPORT_START)) throw new Error('no report line: ' + line);
    const fps = Number(line.slice(REPORT_START.length).trim());
    return {line: line.trimEnd(), frames, fps, threads, perFrame: (solves - solves0) / (frames - frames0)};
  } finally {
    await page.close();
  }
}

(async () => {
  const o = parse(process.argv.slice(2));
  const kinds = o.from === 'both' ? ['disk', 'served'] : [o.from];
  const served = kinds.includes('served') ? await serve(o.page) : null;
  const browser = await launchBrowser();
  try {
    for (let round = 1; round <= o.rounds; ++round) {
      for (const kind of kinds) {
        const url = kind === 'disk' ? 'file://' + o.page : served.url;
        const r = await measure(browser, url, o.seconds, o.processors);
        const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
        if (o.rounds === 1 && kinds.length === 1) console.log(`report line: ${r.line}`);
        console.log(`${kind}, ${r.threads} thread${r.threads === 1 ? '' : 's'}: ${r.frames} frames, ` +
                    `frame rate ${r.fps.toFixed(1)} fps, ${(1000 / r.fps).toFixed(2)} ms a frame; ` +
                    `pixel works a frame: ${Math.round(r.perFrame)}, ${(1e9 / r.fps / r.perFrame).toFixed(1)} ns each ` +
                    `(load average ${load})`);
      }
    }
  } finally {
    await browser.close();
    if (served) {
      served.server.removeAllListeners('exit');
      served.server.kill();
    }
  }
})().catch((e) => { console.error(e.message || e); process.exit(1); });
