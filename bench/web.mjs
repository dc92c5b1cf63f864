// bench/web.sh's figures (see there). node bench/web.mjs FOLDER VORN DATA [DURATION]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { startServer, launch, openPage, waitForLine, waitForState } from '../tests/web/support.mjs';

const [folder, vorn, data, duration] = process.argv.slice(2);
const size = '640x360';
const fpsLine = /^(\d+) frames, ([0-9.]+) seconds: ([0-9.]+) fps$/;

// ---- the native timedemo ----------------------------------------------------------------------
const nativeArgs = ['--timedemo', '--size', size, '--data', data];
if (duration) nativeArgs.push('--duration', duration);
console.log(`native: vorn ${nativeArgs.join(' ')}`);
const nativeOut = execFileSync(vorn, nativeArgs, {
  env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' },
  stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 24 }).toString();
const nativeMatch = nativeOut.split('\n').map(l => fpsLine.exec(l)).find(Boolean);
if (!nativeMatch) throw new Error(`the native timedemo printed no figures:\n${nativeOut}`);
const nativeFps = Number(nativeMatch[3]);
console.log('  ' + nativeOut.trim().split('\n').join('\n  '));

// ---- the page's timedemo ----------------------------------------------------------------------
const server = await startServer(folder);
const browser = await launch();
let page = await openPage(browser);
let address = `${server.base}/site/?timedemo&size=${size}`;
if (duration) address += `&duration=${duration}`;
console.log(`page: ${address.replace(server.base + '/site/', 'index.html')}`);
await page.goto(address);
const line = await waitForLine(page, fpsLine, 3 * 3600 * 1000);
const pageFps = Number(fpsLine.exec(line.text)[3]);
await waitForState(page, ['report'], 60000);
const report = await page.evaluate(() => window.vornPage.output.join('\n'));
console.log('  ' + report.trim().split('\n').join('\n  '));
await page.context().close();
console.log(`timedemo ${size}: page ${pageFps.toFixed(2)} fps, native ${nativeFps.toFixed(2)} fps, ` +
            `ratio ${(pageFps / nativeFps).toFixed(2)} (goal >= 0.5)`);

// ---- the download -----------------------------------------------------------------------------
function sizes(files) {
  let raw = 0, gzipped = 0;
  for (const f of files) {
    const bytes = fs.readFileSync(f);
    raw += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzipped };
}
const mb = n => (n / 1e6).toFixed(2) + ' MB';
const program = sizes(['vorn.js', 'vorn.wasm'].map(f => path.join(folder, f)));
const dataFiles = fs.readdirSync(path.join(folder, 'data')).map(f => path.join(folder, 'data', f));
const dataSize = sizes(dataFiles);
const page_ = sizes(['index.html', 'vorn-page.js', 'dialog.bmp'].map(f => path.join(folder, f)));
console.log(`download: program ${mb(program.raw)} (gzipped ${mb(program.gzipped)}), data ${mb(dataSize.raw)} ` +
            `(gzipped ${mb(dataSize.gzipped)}), program + data ${mb(program.raw + dataSize.raw)} (goal <= 8 MB); ` +
            `the page itself ${mb(page_.raw)}`);

// ---- Run to the first frame -------------------------------------------------------------------
page = await openPage(browser);
const loaded = Date.now();
await page.goto(`${server.base}/site/`);
await waitForState(page, ['dialog'], 60000);
await page.waitForFunction(() => !/Loading/.test(document.getElementById('status').textContent), null, { timeout: 120000 });
const downloadMs = Date.now() - loaded;
await page.click('#run');
const first = await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 300000);
const shown = await page.evaluate(() => [window.vornPage.modes[Number(document.getElementById('size').value)],
                                         window.vornPage.firstSwapMs]);
console.log(`Run to the first picture (the loading bar): ${Math.round(shown[1])} ms; to the first frame: ` +
            `${/(\d+) ms/.exec(first.text)[1]} ms (the screen's picture, ${shown[0].join('x')}, full screen, FSAA: ` +
            `the dialog's defaults; the precalc and the two-second black frame included); program and ` +
            `data loaded in ${downloadMs} ms before Run`);
await page.keyboard.press('Escape');
await browser.close();
server.close();
