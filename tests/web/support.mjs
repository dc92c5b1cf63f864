// Shared by the page's tests and benchmark: a static web server for the built folder, Debian's
// chromium through playwright-core, and small helpers.
//
// The server serves the folder at /site/ and, for the bad-data cases, the same folder at
// /cases/NAME/ with its data/ files taken from CASES/NAME/ instead: the page uses relative
// addresses only, so every case is the same page in another folder.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.bmp': 'image/bmp',
  '.jpg': 'image/jpeg', '.ogg': 'audio/ogg', '.png': 'image/png', '.css': 'text/css',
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

// A page that keeps its console: every line with the time it came.
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1024, height: 768 },
                                             acceptDownloads: true });
  const page = await context.newPage();
  page.lines = [];
  page.on('console', message => page.lines.push({ type: message.type(), text: message.text(), at: Date.now() }));
  page.on('pageerror', error => page.lines.push({ type: 'pageerror', text: String(error), at: Date.now() }));
  return page;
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

export async function waitForState(page, states, ms) {
  await page.waitForFunction(s => window.vornPage && s.includes(window.vornPage.state), states,
                             { timeout: ms });
  return page.evaluate(() => window.vornPage.state);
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
