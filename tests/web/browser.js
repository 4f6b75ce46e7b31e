// browser.js - starts Debian's chromium headless for puppeteer-core: found on
// PATH (or ROOMVIEW_CHROMIUM), with no network chatter of its own, colours as
// drawn, and without the sandbox only when running as root (it refuses then)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

function chromiumPath() {
  if (process.env.ROOMVIEW_CHROMIUM) return process.env.ROOMVIEW_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (set ROOMVIEW_CHROMIUM)');
}

function launchBrowser() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: chromiumPath(), headless: true, args});
}

module.exports = {launchBrowser};
