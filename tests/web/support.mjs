// Shared by the page's tests and benchmark: a static web server for the built folder, Debian's
// chromium through playwright-core, Debian's firefox-esr through puppeteer-core (WebDriver
// BiDi), and small helpers.
//
// The server serves the folder at /site/ and, for the bad-data cases, the same folder at
// /cases/NAME/ with its data/ files taken from CASES/NAME/ instead: the page uses relative
// addresses only, so every case is the same page in another folder.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.bmp': 'image/bmp',
  '.jpg': 'image/jpeg', '.ogg': 'audio/ogg', '.png': 'image/png', '.css': 'text/css',
  '.json': 'application/json',
};

export function startServer(siteDir, casesDir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const parts = decodeURIComponent(url.pathname).split('/').filter(Boolean);
    if (parts.some(p => p === '..')) { response.writeHead(400).end(); return; }
    let file = null;
    if (parts[0] === 'site') {
      file = path.join(siteDir, ...parts.slice(1));
    } else if (parts[0] === 'cases' && parts.length >= 2 && casesDir) {
      const [, name, ...rest] = parts;
      // A case's data/ is its own folder, except the list of files the page downloads.
      if (rest[0] === 'data' && rest[1] !== 'files.txt') file = path.join(casesDir, name, ...rest.slice(1));
      else file = path.join(siteDir, ...rest);
    }
    if (file && url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file || '', (error, bytes) => {
      if (error) { response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                                'Content-Length': bytes.length });
      response.end(bytes);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => {
    server.base = `http://127.0.0.1:${server.address().port}`;
    resolve(server);
  }));
}

// WebGL through SwiftShader, as DESIGN notes; `extra` adds or replaces flags (a browser
// without WebGL, for instance).
export async function launch(extra = []) {
  return chromium.launch({
    executablePath: process.env.VORN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
           '--autoplay-policy=no-user-gesture-required', ...extra],
  });
}

// Firefox in a window (its WebGL runs on llvmpipe there, not in its headless mode) on the X
// display and with the PulseAudio server that tests/web/run.sh started; `prefs` adds about:config
// settings (webgl.disabled, say). The window is the Xvfb screen's size.
export async function launchFirefox(prefs = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.VORN_FIREFOX || '/usr/bin/firefox-esr',
    headless: false,
    defaultViewport: null,
    args: ['--kiosk'],
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'full-screen-api.warning.timeout': 0,
                         'full-screen-api.transition-duration.enter': '0 0',
                         'full-screen-api.transition-duration.leave': '0 0', ...prefs },
  });
}

// A page that keeps its console: every line with the time it came. `options` (chromium):
// viewport, deviceScaleFactor, isMobile, hasTouch, for phones and tablets.
export async function openPage(browser, options = {}) {
  let page;
  if (browser.newContext) {
    const context = await browser.newContext({ viewport: options.viewport || { width: 1024, height: 768 },
                                               deviceScaleFactor: options.deviceScaleFactor,
                                               isMobile: options.isMobile, hasTouch: options.hasTouch,
                                               acceptDownloads: true });
    page = await context.newPage();
    page.on('console', message => page.lines.push({ type: message.type(), text: message.text(), at: Date.now() }));
  } else {
    page = await browser.newPage();  // puppeteer: Firefox
    page.on('console', message => page.lines.push({ type: message.type(), text: message.text(), at: Date.now() }));
  }
  page.lines = [];
  page.on('pageerror', error => page.lines.push({ type: 'pageerror', text: String(error), at: Date.now() }));
  return page;
}

// Closes what openPage opened.
export async function closePage(page) {
  if (page.context && page.context().close) await page.context().close();
  else await page.close();
}

// body(page) on a page openPage opened with `options`, closed afterwards whatever body did: what
// body gives.
export async function onPage(browser, options, body) {
  const page = await openPage(browser, options);
  try {
    return await body(page);
  } finally {
    await closePage(page);
  }
}

// Waits for a console line matching `pattern` (a RegExp), at most `ms` milliseconds; with
// `from`, only among the lines from that index on (page.lines.length before a key press: the
// line that press brings).
export async function waitForLine(page, pattern, ms, from = 0) {
  const end = Date.now() + ms;
  for (;;) {
    const line = page.lines.slice(from).find(l => pattern.test(l.text));
    if (line) return line;
    if (Date.now() > end) {
      const tail = page.lines.slice(-12).map(l => `    [${l.type}] ${l.text}`).join('\n');
      throw new Error(`no console line /${pattern.source}/ within ${ms} ms; the last lines:\n${tail}`);
    }
    await new Promise(r => setTimeout(r, 100));
  }
}

// page.waitForFunction with one argument, in either driver (puppeteer takes the options first).
export async function waitFor(page, fn, arg, ms) {
  if (page.context && page.context().newPage) await page.waitForFunction(fn, arg, { timeout: ms });
  else await page.waitForFunction(fn, { timeout: ms, polling: 100 }, arg);
}

export async function waitForState(page, states, ms) {
  await waitFor(page, s => window.vornPage && s.includes(window.vornPage.state), states, ms);
  return page.evaluate(() => window.vornPage.state);
}

// The lit picture's box in a screenshot: the grain lights every pixel of the picture and the
// bars around it are exactly black, so trimming black finds it. Asserts that it is 16:9 within
// 2 %, centred, and as large as fits (touching two opposite edges of the shot); returns a note.
export function pictureBox(file) {
  const text = execFileSync('convert', [file, '-fuzz', '0', '-trim', '-format', '%w %h %X %Y %W %H', 'info:']).toString();
  const [w, h, x, y, W, H] = text.trim().split(/\s+/).map(Number);
  const ratio = w / h;
  const left = x, right = W - x - w, top = y, bottom = H - y - h;
  const slack = Math.max(2, Math.round(0.005 * Math.max(W, H)));  // rounding, at any pixel ratio
  const note = `picture ${w}x${h} at ${x},${y} in ${W}x${H}`;
  assert(Math.abs(ratio / (16 / 9) - 1) <= 0.02, `${note}: its shape is ${ratio.toFixed(3)}, not 16:9`);
  assert((left <= slack && right <= slack) || (top <= slack && bottom <= slack), `${note}: not as large as fits`);
  assert(Math.abs(left - right) <= slack && Math.abs(top - bottom) <= slack, `${note}: not centred`);
  return note;
}

// A tiny test runner: named checks, a line each, failures counted.
export function checks() {
  const results = { passed: 0, failed: 0 };
  results.check = async (name, fn) => {
    const started = Date.now();
    try {
      const note = await fn();
      results.passed++;
      console.log(`ok   ${name}${note ? ': ' + note : ''} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      results.failed++;
      console.log(`FAIL ${name}: ${error && error.message ? error.message : error}`);
    }
  };
  return results;
}

export function assert(condition, text) {
  if (!condition) throw new Error(text);
}
