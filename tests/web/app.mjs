// The page as an app, in Debian's headless chromium: the folder scripts/build-web wrote, served
// under deep paths of one origin by a server of this file's own (so that it can count what
// reaches it, and serve changed copies of the folder):
//   install   chromium's own checks: the manifest found and parsed, no installability error
//             (a persistent profile: ordinary contexts are private windows), its icons the
//             sizes it says
//   pictures  the dialog's picture at 1x is the desktop dialog's bitmap, pixel for pixel; at 2x
//             and 3x the same picture with that many pixels
//   screens   the dialog on phones held sideways and upright and on a desktop: it fits without
//             scrolling, Run, the "Fewer flashes" box and the flashing-lights warning inside the
//             screen; its picture has the screen's own pixels; the Aspect box; axe finds nothing
//   offline   under a sub-path: once the worker controls the page, a reload without network (no
//             request reaches the server) shows the dialog, and Run plays (the song clock moves)
//   update    a changed build: after a reload its worker's cache holds every file of the new
//             build and nothing else of this folder, another copy's cache on the same origin is
//             kept, and the next load without network is the new build
//   loading   a new build while another tab still loads the old one (its vorn.js held back):
//             the new build waits; the tab's vorn.js, once let through, is its own build's; then
//             the new build takes over in both tabs and the old cache is gone
//   mixed     a server caught between two builds (a file changed since the worker was written):
//             no cache is kept, and the page says it cannot play offline
//   firefox   Debian's firefox-esr (on the X display tests/web/run.sh starts for it; without
//             one the case says it did not run): the worker keeps every file of the build, and
//             with the server gone a reload shows the dialog with everything loaded
// node app.mjs DIST OUT; VORN_APP_TESTS="screens offline" runs some of them.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';
import { launch, launchFirefox, openPage, closePage, waitFor, waitForLine, waitForState, checks, assert } from './support.mjs';

const [dist, out] = process.argv.slice(2);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const selected = (process.env.VORN_APP_TESTS || 'install pictures screens offline update loading mixed firefox').split(/\s+/);
fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-app-'));
const results = checks();
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// ---- the server ----------------------------------------------------------------------------------
// Folders mounted at paths ('/a/b/vorn/' -> FOLDER); every request counted.
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.txt': 'text/plain; charset=utf-8', '.json': 'application/json', '.png': 'image/png',
                '.jpg': 'image/jpeg', '.ogg': 'audio/ogg' };
const mounts = new Map();
const requested = [];
// While `down`, the network is gone for the browser too: playwright's offline mode holds the
// page's requests, not the browser's own check for a newer worker, which this stands in for.
let down = false;
const server = http.createServer((request, response) => {
  requested.push(request.url);
  if (down) { request.socket.destroy(); return; }
  const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const mount = [...mounts.keys()].find(m => pathname.startsWith(m));
  const rest = mount ? pathname.slice(mount.length) || 'index.html' : '';
  if (!mount || rest.split('/').includes('..')) { response.writeHead(404).end(); return; }
  const file = path.join(mounts.get(mount), rest);
  fs.readFile(file, (error, bytes) => {
    if (error) { response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                              'Content-Length': bytes.length });
    response.end(bytes);
  });
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;
function mount(at, folder) {
  mounts.set(at, folder);
  return base + at;
}
// A copy of the built folder of our own, to change.
function copyOfDist(name) {
  const folder = path.join(work, name);
  fs.cpSync(dist, folder, { recursive: true });
  return folder;
}
const sha256 = file => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
// The files the folder's worker keeps, from the worker itself: [[path, digest], ...].
function workerFiles(folder) {
  const text = fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8');
  return [...text.matchAll(/^ {2}\['([^']+)', '([0-9a-f]{64})'\],$/gm)].map(m => [m[1], m[2]]);
}
function workerBuild(folder) {
  return /^const build = '([^']+)';$/m.exec(fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8'))[1];
}
// The next build of a copy: a line that marks it appended to each of `files` (a comment of the
// file's kind), then the worker written again as scripts/build-web writes it. Gives the mark and
// the new build's name.
function nextBuild(folder, files) {
  const mark = `changed ${Date.now()}`;
  for (const file of files)
    fs.appendFileSync(path.join(folder, file), file.endsWith('.html') ? `<!-- ${mark} -->\n` : `// ${mark}\n`);
  execFileSync('bash', [path.join(root, 'scripts/build-web'), '--stamp', folder]);
  return { mark, build: workerBuild(folder) };
}

// Waits until the page has loaded everything and its worker has settled: returns page.offline.
async function offlineSettled(page, ms = 120000) {
  await page.waitForFunction(() => window.vornPage.loaded === 1 &&
                                   !['none', 'installing'].includes(window.vornPage.offline),
                             null, { timeout: ms });
  return page.evaluate(() => window.vornPage.offline);
}
// This folder's caches in the page's origin, each with the SHA-256 of every file it holds.
const readCaches = page => page.evaluate(async () => {
  const hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');
  const found = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    found[name] = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      found[name][request.url] = hex(await crypto.subtle.digest('SHA-256', bytes));
    }
  }
  return found;
});

const chromiumArgs = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
                      '--autoplay-policy=no-user-gesture-required'];
const browser = await launch();

// ---- install ------------------------------------------------------------------------------------
if (selected.includes('install')) await results.check('installable: the manifest found, chromium lists no installability error', async () => {
  const site = mount('/install/app/', dist);
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VORN_CHROMIUM || '/usr/bin/chromium', headless: true, args: chromiumArgs });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(site);
    const offline = await offlineSettled(page);
    assert(offline === 'ready', `the worker settled as "${offline}"`);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert(manifest.url === site + 'manifest.json', `the manifest found: ${manifest.url}`);
    assert(manifest.errors.length === 0, `the manifest's errors: ${JSON.stringify(manifest.errors)}`);
    assert(installabilityErrors.length === 0, `installability errors: ${JSON.stringify(installabilityErrors)}`);
    // The manifest as the browser resolves it: the app is this folder, wherever it is served.
    const parsed = manifest.manifest || JSON.parse(manifest.data);
    const data = JSON.parse(manifest.data);
    for (const key of ['start_url', 'scope', 'id'])
      assert(new URL(data[key], manifest.url).href === site, `${key} "${data[key]}" is not the folder`);
    assert(data.display_override[0] === 'fullscreen' && data.display === 'standalone',
           `display ${data.display}, override ${data.display_override}`);
    // Every icon is the size it claims (chromium checks the one it chose only).
    const sizes = [];
    for (const icon of data.icons) {
      const file = path.join(dist, icon.src);
      const real = execFileSync('identify', ['-format', '%wx%h', file]).toString();
      assert(real === icon.sizes, `${icon.src} is ${real}, the manifest says ${icon.sizes}`);
      sizes.push(real);
    }
    assert(sizes.includes('192x192') && sizes.includes('512x512'), `icons ${sizes}`);
    return `manifest ${manifest.url.slice(base.length)} (${parsed.name || data.name}), icons ${sizes.join(', ')}`;
  } finally {
    await context.close();
  }
});

// ---- pictures -----------------------------------------------------------------------------------
if (selected.includes('pictures')) await results.check('the dialog\'s pictures: 1x is the desktop dialog\'s bitmap, 2x and 3x the same picture', async () => {
  const bitmap = path.join(root, 'resources/dialog.bmp');
  const one = path.join(dist, 'dialog-1x.png');
  // compare puts its figure on stderr, and exits 1 when the pictures differ.
  const metric = (name, a, b) => {
    const run = spawnSync('compare', ['-metric', name, a, b, 'null:']);
    assert(run.status === 0 || run.status === 1, `compare: ${run.stderr}`);
    return run.stderr.toString().trim().split(/\s+/)[0];
  };
  const differing = metric('AE', bitmap, one);
  assert(differing === '0', `dialog-1x.png differs from resources/dialog.bmp in ${differing} pixels`);
  const notes = [];
  for (const scale of [2, 3]) {
    const file = path.join(dist, `dialog-${scale}x.png`);
    const size = execFileSync('identify', ['-format', '%wx%h', file]).toString();
    assert(size === `${320 * scale}x${160 * scale}`, `dialog-${scale}x.png is ${size}`);
    // Scaled down to 320x160 it is the 1x picture but for the finer edges.
    const small = path.join(work, `dialog-${scale}x-small.png`);
    execFileSync('convert', [file, '-filter', 'box', '-resize', '320x160!', small]);
    const value = metric('PSNR', one, small);
    assert(Number(value) >= 30, `dialog-${scale}x.png scaled down is not the 1x picture (PSNR ${value} dB)`);
    notes.push(`${scale}x ${size}, scaled down ${Number(value).toFixed(1)} dB from 1x`);
  }
  return notes.join('; ');
});

// ---- screens ------------------------------------------------------------------------------------
// The dialog at each screen: fits with its controls and notes, the "Fewer flashes" box and the
// warning among them; the picture's pixels against the screen's.
const screens = [
  { name: 'Pixel 7 held sideways', viewport: { width: 863, height: 360 }, scale: 2.625, mobile: true, aspect: '16:9', shot: 'pixel7-sideways' },
  { name: 'a small phone held sideways', viewport: { width: 740, height: 360 }, scale: 2, mobile: true, aspect: '16:9', shot: 'small-sideways' },
  { name: 'a phone held sideways, 844x390', viewport: { width: 844, height: 390 }, scale: 3, mobile: true, aspect: '16:9', shot: 'phone-sideways' },
  { name: 'Pixel 7 upright', viewport: { width: 412, height: 839 }, scale: 2.625, mobile: true, aspect: '16:9', shot: 'pixel7-upright' },
  { name: 'a tablet upright', viewport: { width: 820, height: 1180 }, scale: 2, mobile: true, aspect: '4:3', shot: 'tablet-upright' },
  { name: 'a desktop, 1024x768', viewport: { width: 1024, height: 768 }, scale: 1, mobile: false, aspect: '4:3', shot: 'desktop' },
  { name: 'a 2x laptop, 1280x800', viewport: { width: 1280, height: 800 }, scale: 2, mobile: false, aspect: '16:10', shot: 'laptop' },
];
// Everything of the dialog inside the screen, nothing to scroll.
const fitting = () => {
  const inside = r => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
  const setup = document.getElementById('setup').getBoundingClientRect();
  const run = document.getElementById('run').getBoundingClientRect();
  const scroller = document.scrollingElement;
  return { fits: inside(setup) && inside(run) && scroller.scrollHeight <= innerHeight && scroller.scrollWidth <= innerWidth,
           box: [Math.round(setup.width), Math.round(setup.height)], screen: [innerWidth, innerHeight] };
};
if (selected.includes('screens')) {
  const site = mount('/screens/', dist);
  for (const s of screens) {
    await results.check(`the dialog on ${s.name}: fits with the warning and its box, a sharp picture, Aspect ${s.aspect}, no axe violation`, async () => {
      const page = await openPage(browser, { viewport: s.viewport, deviceScaleFactor: s.scale,
                                             isMobile: s.mobile, hasTouch: s.mobile });
      try {
        await page.goto(site);
        await waitForState(page, ['dialog'], 30000);
        await offlineSettled(page);
        const status = await page.evaluate(() => document.getElementById('status').textContent);
        assert(status === 'Ready to play offline', `the status line says "${status}"`);
        const first = await page.evaluate(fitting);
        await page.screenshot({ path: path.join(out, `app-dialog-${s.shot}.png`) });
        assert(first.fits, `the dialog (${first.box.join('x')}) does not fit ${first.screen.join('x')}`);
        // The picture: the file chosen has at least the device pixels it covers.
        const picture = await page.evaluate(async () => {
          const img = document.getElementById('picture');
          const file = new Image();
          file.src = img.currentSrc;
          await file.decode();
          return { file: img.currentSrc.split('/').pop(), pixels: file.naturalWidth,
                   css: img.getBoundingClientRect().width, ratio: devicePixelRatio };
        });
        assert(picture.pixels >= picture.css * picture.ratio - 0.5,
               `${picture.file} has ${picture.pixels} px across for ${(picture.css * picture.ratio).toFixed(0)} device px`);
        const aspect = await page.evaluate(() => document.getElementById('aspect').value);
        assert(aspect === s.aspect, `the Aspect box shows ${aspect}`);
        // axe on what the viewer sees.
        await page.addScriptTag({ content: axeSource });
        const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
          .map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`));
        assert(violations.length === 0, `axe: ${violations.join(' | ')}`);
        // The row and the line the dialog keeps room for: the "Fewer flashes" box and the
        // warning, both inside the screen with Run.
        const gentle = await page.evaluate(() => {
          const inside = e => { const r = e.getBoundingClientRect();
                                return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight + 0.5; };
          const box = document.getElementById('gentle'), warning = document.getElementById('flash-warning');
          return { box: !!box && inside(box.closest('label')), warning: !!warning && inside(warning) &&
                   /flashing lights/.test(warning.textContent) };
        });
        assert(gentle.box && gentle.warning, `the "Fewer flashes" box and the warning inside the screen: ${JSON.stringify(gentle)}`);
        return `${first.box.join('x')} with the warning and "Fewer flashes" in ${first.screen.join('x')}; ` +
               `${picture.file} at ${picture.css} CSS px x ${picture.ratio}; app-dialog-${s.shot}.png`;
      } finally {
        await closePage(page);
      }
    });
  }
}

// ---- offline ------------------------------------------------------------------------------------
if (selected.includes('offline')) await results.check('under a sub-path: offline once loaded, the reload shows the dialog and Run plays', async () => {
  const site = mount('/some/deeper/path/vorn/', dist);
  const page = await openPage(browser, { viewport: { width: 480, height: 270 } });
  try {
    await page.goto(site);
    const offline = await offlineSettled(page);
    assert(offline === 'ready', `the worker settled as "${offline}"`);
    await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 30000 });
    const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
    assert(scope === site, `the worker's scope is ${scope}`);
    await page.context().setOffline(true);
    down = true;
    const before = requested.length;
    // Any request but the browser's own check for a newer worker would have failed.
    const reached = () => requested.slice(before).filter(url => !url.endsWith('/service-worker.js'));
    await page.reload();
    await waitForState(page, ['dialog'], 30000);
    await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 60000 });
    assert(reached().length === 0, `requests for the server while offline: ${reached().join(' ')}`);
    const runAt = page.lines.length;
    await page.click('#run');
    await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000, runAt);
    const start = await page.evaluate(() => window.vornPage.songSeconds());
    await page.waitForFunction(t => window.vornPage.songSeconds() > t + 1, start, { timeout: 60000 });
    const end = await page.evaluate(() => window.vornPage.songSeconds());
    await page.screenshot({ path: path.join(out, 'app-offline-playing.png') });
    const errors = page.lines.filter(l => l.type === 'pageerror' || /^VORN: /.test(l.text));
    assert(errors.length === 0, `errors: ${errors.map(l => l.text).join(' | ')}`);
    assert(reached().length === 0, `requests for the server while offline: ${reached().join(' ')}`);
    return `scope ${scope.slice(base.length)}; offline, the song went from ${start.toFixed(2)} s to ${end.toFixed(2)} s; app-offline-playing.png`;
  } finally {
    down = false;
    await closePage(page);
  }
});

// ---- update -------------------------------------------------------------------------------------
if (selected.includes('update')) await results.check('a changed build replaces every cached file after a reload; another copy\'s cache stays', async () => {
  const folder = copyOfDist('changing');
  const site = mount('/changing/', folder);
  const other = mount('/other/copy/', dist);
  const page = await openPage(browser, { viewport: { width: 640, height: 480 } });
  try {
    await page.goto(other);
    assert(await offlineSettled(page) === 'ready', 'the other copy did not settle as ready');
    await page.goto(site);
    assert(await offlineSettled(page) === 'ready', 'the copy to change did not settle as ready');
    const oldBuild = workerBuild(folder);
    // The new build: the page's markup, its script and the program's script changed.
    const { mark, build: newBuild } = nextBuild(folder, ['index.html', 'vorn-page.js', 'vorn.js']);
    assert(newBuild !== oldBuild, `the worker's build stayed ${oldBuild}`);
    await page.reload();
    // The page of the old build sees the new one take over (the status line says so once the
    // page's own loading, its precalc included, is over).
    await page.waitForFunction(() => window.vornPage.offline === 'updated' && window.vornPage.loaded === 1,
                               null, { timeout: 120000 });
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    assert(/a new version plays after a reload/.test(status), `the status line says "${status}"`);
    const found = await readCaches(page);
    const ours = Object.keys(found).filter(n => n.startsWith('vorn /changing/ '));
    assert(ours.length === 1 && ours[0] === `vorn /changing/ ${newBuild}`, `this folder's caches: ${ours}`);
    const cached = found[ours[0]];
    const wanted = workerFiles(folder);
    assert(Object.keys(cached).length === wanted.length, `${Object.keys(cached).length} files cached of ${wanted.length}`);
    const wrong = wanted.filter(([file]) => cached[site + file] !== sha256(path.join(folder, file))).map(([file]) => file);
    assert(wrong.length === 0, `cached files not the new build's: ${wrong.join(', ')}`);
    assert(Object.keys(found).some(n => n.startsWith('vorn /other/copy/ ')), `the other copy's cache is gone: ${Object.keys(found)}`);
    // The next load, without network: the new build.
    await page.context().setOffline(true);
    await page.reload();
    await waitForState(page, ['dialog'], 30000);
    await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 60000 });
    const html = await page.evaluate(() => document.documentElement.outerHTML);
    assert(html.includes(mark), 'the reload offline did not show the new build\'s page');
    return `${oldBuild} -> ${newBuild}: ${wanted.length} files, all the new build's`;
  } finally {
    await closePage(page);
  }
});

// ---- loading ------------------------------------------------------------------------------------
if (selected.includes('loading')) await results.check('a tab still loading the old build holds the new one back; its files stay its own build\'s', async () => {
  const folder = copyOfDist('loading');
  const site = mount('/loading/', folder);
  const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
  try {
    const first = await context.newPage();
    await first.goto(site);
    assert(await offlineSettled(first) === 'ready', 'the first tab did not settle as ready');
    const oldBuild = workerBuild(folder);
    const { mark, build: newBuild } = nextBuild(folder, ['index.html', 'vorn.js']);
    // The second tab: the old build (the old worker serves it), its vorn.js held until let through.
    const second = await context.newPage();
    await second.addInitScript(() => {
      const fetchNow = window.fetch;
      let release;
      const held = new Promise(resolve => { release = resolve; });
      window.letThrough = release;
      window.fetch = async (address, options) => {
        if (!/(^|\/)vorn\.js$/.test(String(address))) return fetchNow(address, options);
        await held;
        const response = await fetchNow(address, options);
        window.heldText = await response.clone().text();
        return response;
      };
    });
    await second.goto(site);
    await waitForState(second, ['dialog'], 30000);
    // The first tab reloads: the server's new build installs and waits.
    await first.reload();
    await waitForState(first, ['dialog'], 30000);
    const waiting = () => navigator.serviceWorker.getRegistration().then(r => !!(r && r.waiting));
    await first.waitForFunction(waiting, null, { timeout: 120000 });
    // Given time to (wrongly) take over on the first tab's word alone.
    await first.waitForFunction(() => window.vornPage.offline === 'ready', null, { timeout: 60000 });
    await new Promise(r => setTimeout(r, 1500));
    const before = await first.evaluate(() => navigator.serviceWorker.getRegistration().then(r => ({
      waiting: !!r.waiting, offline: window.vornPage.offline })));
    const cachesBefore = Object.keys(await readCaches(first)).filter(n => n.startsWith('vorn /loading/ '));
    assert(before.waiting && before.offline === 'ready',
           `while the second tab loads: a worker waiting ${before.waiting}, the first tab "${before.offline}"`);
    assert(cachesBefore.includes(`vorn /loading/ ${oldBuild}`), `the old build's cache is gone while a tab loads it: ${cachesBefore}`);
    // Let the second tab finish: its vorn.js is the old build's, then the new build takes over.
    await second.evaluate(() => window.letThrough());
    await second.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 60000 });
    const secondGot = await second.evaluate(() => window.heldText);
    assert(!secondGot.includes(mark), 'the tab of the old build got the new build\'s vorn.js');
    for (const tab of [first, second])
      await tab.waitForFunction(() => window.vornPage.offline === 'updated', null, { timeout: 60000 });
    const after = Object.keys(await readCaches(first)).filter(n => n.startsWith('vorn /loading/ '));
    assert(after.length === 1 && after[0] === `vorn /loading/ ${newBuild}`, `this folder's caches after: ${after}`);
    return `${oldBuild} kept while the second tab loaded; then ${newBuild} alone`;
  } finally {
    await context.close();
  }
});

// ---- mixed --------------------------------------------------------------------------------------
if (selected.includes('mixed')) await results.check('a server between two builds: no cache kept, the page says it cannot play offline', async () => {
  const folder = copyOfDist('mixed');
  fs.appendFileSync(path.join(folder, 'vorn.js'), '// a file of the next build\n');
  const site = mount('/mixed/', folder);
  const page = await openPage(browser, { viewport: { width: 640, height: 480 } });
  try {
    await page.goto(site);
    const offline = await offlineSettled(page);
    assert(offline === 'failed', `the worker settled as "${offline}"`);
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    assert(!/offline/.test(status), `the status line says "${status}"`);
    // The worker's reason, on the page's console.
    await waitForLine(page, /^VORN: cannot play offline: vorn\.js on the server is not this build's$/, 10000);
    const found = Object.keys(await readCaches(page)).filter(n => n.startsWith('vorn /mixed/ '));
    assert(found.length === 0, `caches kept: ${found}`);
    return 'no cache; "vorn.js on the server is not this build\'s"';
  } finally {
    await closePage(page);
  }
});

// ---- Firefox ------------------------------------------------------------------------------------
if (selected.includes('firefox') && !process.env.DISPLAY)
  console.log('skip Firefox: no X display (tests/web/run.sh starts one when its firefox tests run)');
else if (selected.includes('firefox')) await results.check('Firefox: the worker keeps the build; with the server gone the reload shows the dialog, all loaded', async () => {
  const site = mount('/firefox/app/', dist);
  const firefox = await launchFirefox();
  try {
    const page = await openPage(firefox);
    await page.goto(site);
    await waitFor(page, () => window.vornPage && window.vornPage.loaded === 1 &&
                              !['none', 'installing'].includes(window.vornPage.offline), null, 120000);
    const offline = await page.evaluate(() => window.vornPage.offline);
    assert(offline === 'ready', `the worker settled as "${offline}"`);
    await waitFor(page, () => !!navigator.serviceWorker.controller, null, 30000);
    const found = await readCaches(page);
    const ours = Object.keys(found).filter(n => n.startsWith('vorn /firefox/app/ '));
    assert(ours.length === 1, `this folder's caches: ${ours}`);
    const wrong = workerFiles(dist).filter(([file, digest]) => found[ours[0]][site + file] !== digest).map(([file]) => file);
    assert(wrong.length === 0, `files not kept as built: ${wrong.join(', ')}`);
    down = true;
    const before = requested.length;
    await page.reload();
    await waitForState(page, ['dialog'], 60000);
    await waitFor(page, () => window.vornPage.loaded === 1, null, 60000);
    const reached = requested.slice(before).filter(url => !url.endsWith('/service-worker.js'));
    assert(reached.length === 0, `requests for the server while it was gone: ${reached.join(' ')}`);
    await page.screenshot({ path: path.join(out, 'app-firefox-offline.png') });
    return `${workerFiles(dist).length} files kept; app-firefox-offline.png`;
  } finally {
    down = false;
    await firefox.close();
  }
});

await browser.close();
server.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`web app: ${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
