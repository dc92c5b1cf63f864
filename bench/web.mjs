// bench/web.sh's figures (see there). node bench/web.mjs FOLDER VORN DATA [DURATION [split]]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';
import { startServer, launch, openPage, waitForLine, waitForState } from '../tests/web/support.mjs';

const [folder, vorn, data, duration, split] = process.argv.slice(2);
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
if (split) {
  page = await openPage(browser);
  console.log(`page, split waiting for the drawing: ${address.replace(server.base + '/site/', 'index.html')}&readback`);
  await page.goto(address + '&readback');
  await waitForLine(page, fpsLine, 3 * 3600 * 1000);
  await waitForState(page, ['report'], 60000);
  const splitReport = await page.evaluate(() => window.vornPage.output.join('\n'));
  console.log('  ' + splitReport.trim().split('\n').slice(0, 2).join('\n  '));
  await page.context().close();
}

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
// The page itself: everything in the folder but the program and data/ (the page's script, its
// pictures and icons, the manifest, the service worker).
const page_ = sizes(fs.readdirSync(folder).filter(f => !['vorn.js', 'vorn.wasm', 'data'].includes(f))
                      .map(f => path.join(folder, f)).filter(f => fs.statSync(f).isFile()));
console.log(`download: program ${mb(program.raw)} (gzipped ${mb(program.gzipped)}), data ${mb(dataSize.raw)} ` +
            `(gzipped ${mb(dataSize.gzipped)}), program + data ${mb(program.raw + dataSize.raw)} (goal <= 8 MB); ` +
            `the page itself ${mb(page_.raw)}`);

// ---- Run to the first frame -------------------------------------------------------------------
// The dialog's defaults (the screen's picture, full screen, FSAA), Run pressed once the page's
// figure is at 100 % (page.loaded: the download, then the precalc and the warm-up the page runs
// while its dialog shows). Two figures, from the click:
//   Run to the black frame: to the swap that shows the start-up's black frame, the first after
//     the precalc (with the precalc done before Run, all that is left before it is showing the
//     display);
//   Run to the first frame of the piece: to the first swap after the music started, which
//     holds the black frame's two-second pause.
page = await openPage(browser);
const loaded = Date.now();
await page.goto(`${server.base}/site/`);
await waitForState(page, ['dialog'], 60000);
await page.waitForFunction(() => (window.vornPage.download ?? window.vornPage.loaded) === 1, null, { timeout: 120000 });
const downloadMs = Date.now() - loaded;
await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 300000 });
const readyMs = Date.now() - loaded;
await page.click('#run');
const first = await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 300000);
const shown = await page.evaluate(() => [window.vornPage.modes[Number(document.getElementById('size').value)],
                                         window.vornPage.firstSwapMs, window.vornPage.blackFrameMs,
                                         window.vornPage.firstFrameMs]);
console.log(`Run to the black frame: ${Math.round(shown[2])} ms (goal <= 300 ms); Run to the first frame of ` +
            `the piece: ${Math.round(shown[3])} ms (goal <= 2000 ms + the first figure); the first swap after ` +
            `Run ${Math.round(shown[1])} ms (the screen's picture, ${shown[0].join('x')}, full screen, FSAA: the ` +
            `dialog's defaults); program and data loaded ${downloadMs} ms, the precalc done ${readyMs} ms after ` +
            `the page was opened`);
await page.keyboard.press('Escape');
await browser.close();
server.close();
