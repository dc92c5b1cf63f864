// The page as a viewer's screen shows it, where only a screen shows it:
//   screen    headed chromium (WebGL through ANGLE on SwiftShader's Vulkan) in a window of an
//             Xvfb display of its own, recorded with ffmpeg's x11grab at 30 fps for 30 s of play
//             with seeks (Page Down and Page Up): no recorded frame is fully black (the grain
//             lights every pixel of the picture, so a black frame is one the screen was given
//             unfinished). A readPixels inside the page always finds its frames finished, and a
//             headless screenshot is no viewer's screen.
//   pixels    a Pixel 7 held sideways (chromium's device emulation, devicePixelRatio 2.625): the
//             canvas's drawing buffer has the device's pixels of the picture it shows, at least
//             0.95 x min(ratio, 2) x its CSS size, and ?scale=S fixes the ratio at S
//   refit     a run in a 480x270 window at devicePixelRatio 2: the window made larger, then
//             smaller, then the ratio changed to 1 (CDP device metrics, as a window moved to
//             another screen): each time the drawing buffer is re-fitted to the picture's new CSS
//             size x the ratio, and the picture stays whole (16:9, as large as fits) and lit
//   pace      frames that fall behind the display (the page told its display refreshes every
//             millisecond: ?refresh=1) lower the ratio in steps, 2 then 1.5 then 1, and stop at
//             the 640x360 floor, with the notice saying so; a display that waits longer than any
//             frame (page.pace.refreshMs) raises it again in steps, to 2
// node screen.mjs DIST OUT; VORN_WEB_TESTS="screen pixels refit pace" picks the cases (default:
// all).
// The recording and the first black frame found go to OUT.
import fs from 'node:fs';
import path from 'node:path';
import { spawn, execFileSync } from 'node:child_process';
import { chromium, devices } from 'playwright-core';
import { startServer, launch, openPage, closePage, onPage, waitForLine, waitForState, pictureBox, checks, assert } from './support.mjs';

const [dist, out] = process.argv.slice(2);
const selected = (process.env.VORN_WEB_TESTS || 'screen pixels refit pace').split(/\s+/);
fs.mkdirSync(out, { recursive: true });
const results = checks();
const server = await startServer(dist);
const site = server.base + '/site/';
const sleep = ms => new Promise(r => setTimeout(r, ms));

// An Xvfb display of our own: the first free number from a random start.
async function startXvfb(width, height) {
  for (let n = 0; n < 20; ++n) {
    const display = 300 + Math.floor(Math.random() * 400);
    if (fs.existsSync(`/tmp/.X11-unix/X${display}`) || fs.existsSync(`/tmp/.X${display}-lock`)) continue;
    const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
                       { stdio: 'ignore' });
    for (let i = 0; i < 50 && !fs.existsSync(`/tmp/.X11-unix/X${display}`); ++i) await sleep(100);
    if (xvfb.exitCode === null && fs.existsSync(`/tmp/.X11-unix/X${display}`)) return { xvfb, display: `:${display}` };
    xvfb.kill();
  }
  throw new Error('Xvfb did not start');
}

// ffmpeg's gray frames of a recording, each frame's brightest value: one number a frame.
function brightestPerFrame(file, width, height) {
  // Every recorded frame once (no frame repeated to keep a constant rate), so that the numbers
  // are the recording's own frame numbers.
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', 'format=gray', '-fps_mode', 'passthrough',
                                      '-f', 'rawvideo', 'pipe:'],
                           { maxBuffer: 1 << 30 });
  const frame = width * height, values = [];
  for (let at = 0; at + frame <= raw.length; at += frame) {
    let max = 0;
    for (let i = at; i < at + frame; ++i) if (raw[i] > max) max = raw[i];
    values.push(max);
  }
  return values;
}

if (selected.includes('screen')) {
  await results.check('the screen shows no black frame while the page plays and seeks (30 s at 30 fps)', async () => {
    // 480x270: the picture fills the screen, and SwiftShader's frames are short enough on two
    // busy cores for several a second.
    const [width, height] = (process.env.VORN_SCREEN_SIZE || '480x270').split('x').map(Number);
    const { xvfb, display } = await startXvfb(width, height);
    const profile = fs.mkdtempSync(path.join(out, 'screen-profile-'));
    let context, recorder;
    try {
      // A persistent profile: its first window is the one --kiosk makes cover the screen.
      context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.VORN_CHROMIUM || '/usr/bin/chromium',
        headless: false,
        viewport: null,
        env: { ...process.env, DISPLAY: display },
        args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
               '--autoplay-policy=no-user-gesture-required', '--kiosk', '--window-position=0,0',
               `--window-size=${width},${height}`, '--no-first-run', '--disable-infobars'],
      });
      const page = context.pages()[0] || await context.newPage();
      page.lines = [];
      page.on('console', m => page.lines.push({ type: m.type(), text: m.text(), at: Date.now() }));
      page.on('pageerror', e => page.lines.push({ type: 'pageerror', text: String(e), at: Date.now() }));
      await page.goto(site);
      await waitForState(page, ['dialog'], 60000);
      await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 120000 });
      await page.click('#run');
      await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 120000);
      // Past the fade from black at the start (two patterns on, at 14.8 s): from there on every
      // frame is lit.
      await page.keyboard.press('PageDown');
      await page.keyboard.press('PageDown');
      await page.waitForFunction(() => window.vornPage.songSeconds() > 9.5, null, { timeout: 120000 });
      // The canvas's box on the screen: the window's content below whatever frame it has.
      const box = await page.evaluate(() => {
        const canvas = document.getElementById('canvas'), r = canvas.getBoundingClientRect();
        const left = window.screenX + (window.outerWidth - window.innerWidth) / 2;
        const top = window.screenY + window.outerHeight - window.innerHeight;
        return { x: Math.round(left + r.x), y: Math.round(top + r.y), w: Math.round(r.width),
                 h: Math.round(r.height), buffer: [canvas.width, canvas.height] };
      });
      // The canvas's own box only (even sizes for the encoder), inside the screen.
      const w = Math.min(box.w, width - box.x) & ~1, h = Math.min(box.h, height - box.y) & ~1;
      assert(w >= 160 && h >= 90, `the canvas shows at ${box.w}x${box.h} at ${box.x},${box.y}`);
      const file = path.join(out, 'screen-recording.mkv');
      const framesBefore = await page.evaluate(() => window.vornPage.framesShown);
      const seconds = 30;
      recorder = spawn('ffmpeg', ['-v', 'error', '-y', '-f', 'x11grab', '-framerate', '30', '-video_size', `${w}x${h}`,
                                  '-i', `${display}+${box.x},${box.y}`, '-t', String(seconds), '-c:v', 'ffv1', file],
                       { stdio: ['ignore', 'ignore', 'pipe'] });
      let recorderErrors = '';
      recorder.stderr.on('data', d => { recorderErrors += d; });
      const recorded = new Promise(resolve => recorder.on('exit', resolve));
      // A seek every three seconds, forth and back a pattern: the song stays in its lit part.
      const keys = ['PageDown', 'PageUp'];
      for (let i = 0; i < 9; ++i) {
        await sleep(3000);
        await page.keyboard.press(keys[i % 2]);
      }
      const status = await recorded;
      recorder = null;
      assert(status === 0, `ffmpeg ended with ${status}: ${recorderErrors.trim()}`);
      const framesShown = (await page.evaluate(() => window.vornPage.framesShown)) - framesBefore;
      const state = await page.evaluate(() => window.vornPage.state);
      assert(state === 'playing', `the page is in state ${state}`);
      const brightest = brightestPerFrame(file, w, h);
      assert(brightest.length >= seconds * 30 * 0.9, `the recording holds ${brightest.length} frames`);
      const black = [];
      brightest.forEach((v, i) => { if (v <= 8) black.push(i); });
      const note = `${black.length} of ${brightest.length} recorded frames black; the page showed ` +
                   `${framesShown} frames (${(framesShown / seconds).toFixed(1)} a second) in a ` +
                   `${box.buffer.join('x')} canvas; screen-recording.mkv`;
      if (black.length) {
        execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', file, '-vf', `select=eq(n\\,${black[0]})`, '-fps_mode', 'passthrough',
                                '-frames:v', '1', path.join(out, 'screen-black.png')]);
        // The frames around the first black one, for whoever looks.
        execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', file, '-vf',
                                `select=between(n\\,${Math.max(0, black[0] - 2)}\\,${black[0] + 2}),tile=5x1`,
                                '-fps_mode', 'passthrough', '-frames:v', '1', path.join(out, 'screen-black-around.png')]);
      }
      assert(black.length === 0, `${note} (the first at frame ${black[0]}: screen-black-around.png)`);
      // A recording that never moved would find no black frame either.
      assert(framesShown >= seconds, note);
      return note;
    } finally {
      if (recorder) recorder.kill();
      if (context) await context.close();
      xvfb.kill();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });
}

if (selected.includes('pixels')) {
  const phone = devices['Pixel 7 landscape'];
  const browser = await launch();
  // query: the page's address; scale: the device pixels a CSS pixel of the picture must get.
  const cases = [
    { query: '', scale: Math.min(phone.deviceScaleFactor, 2) },
    { query: '?scale=1', scale: 1 },
    { query: '?scale=1.5', scale: 1.5 },
  ];
  for (const c of cases) {
    await results.check(`a Pixel 7 held sideways${c.query ? ' with ' + c.query : ''}: the canvas draws ${c.scale} device pixels a CSS pixel`, async () => {
      const page = await openPage(browser, { viewport: phone.viewport, deviceScaleFactor: phone.deviceScaleFactor,
                                             isMobile: true, hasTouch: true });
      try {
        await page.goto(site + c.query);
        await waitForState(page, ['dialog'], 60000);
        await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 120000 });
        await page.tap('#run');
        await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 120000);
        const seen = await page.evaluate(() => {
          const canvas = document.getElementById('canvas'), r = canvas.getBoundingClientRect();
          return { buffer: [canvas.width, canvas.height], box: [r.width, r.height], ratio: window.devicePixelRatio };
        });
        // The picture as shown: the buffer's shape fitted into the canvas's box (object-fit: contain).
        const fit = Math.min(seen.box[0] / seen.buffer[0], seen.box[1] / seen.buffer[1]);
        const shown = seen.buffer.map(side => side * fit);
        const perCss = seen.buffer[0] / shown[0];
        const note = `buffer ${seen.buffer.join('x')} for a picture of ${shown.map(v => v.toFixed(0)).join('x')} CSS px ` +
                     `(${perCss.toFixed(3)} a CSS px; devicePixelRatio ${seen.ratio})`;
        assert(shown[0] >= 0.9 * seen.box[0] || shown[1] >= 0.9 * seen.box[1], `${note}: the picture does not fill the screen`);
        assert(perCss >= 0.95 * c.scale, `${note}: fewer than 0.95 x ${c.scale}`);
        assert(perCss <= 1.05 * c.scale, `${note}: more than 1.05 x ${c.scale}`);
        return note;
      } finally {
        await closePage(page);
      }
    });
  }
  await browser.close();
}

// A run started by click with the defaults, past the fade-in (two patterns on: lit from there).
async function startRun(page, query) {
  await page.goto(site + query);
  await waitForState(page, ['dialog'], 60000);
  await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 120000 });
  await page.click('#run');
  await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 120000);
}
const bufferOf = page => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  return [canvas.width, canvas.height];
});
// Waits until the canvas's buffer is `size` and two more frames were shown in it.
async function waitForBuffer(page, size, ms) {
  await page.waitForFunction(s => {
    const c = document.getElementById('canvas');
    return c.width === s[0] && c.height === s[1];
  }, size, { timeout: ms });
  const now = await page.evaluate(() => window.vornPage.framesShown);
  await page.waitForFunction(n => window.vornPage.framesShown >= n, now + 2, { timeout: ms });
}
// A screenshot of the lit picture: its box (whole, 16:9, as large as fits) and brightness. With
// a CDP session, its own screenshot: playwright's puts its own device metrics back for the shot.
async function litPicture(page, name, session) {
  const file = path.join(out, name);
  for (let tries = 0; ; tries++) {
    if (session) fs.writeFileSync(file, Buffer.from((await session.send('Page.captureScreenshot', { format: 'png' })).data, 'base64'));
    else await page.screenshot({ path: file });
    const brightest = Number(execFileSync('convert', [file, '-format', '%[fx:int(255*maxima)]', 'info:']).toString());
    if (brightest > 32 || tries === 6) {
      assert(brightest > 32, `${name}: the picture is dark (brightest ${brightest})`);
      return pictureBox(file);
    }
    const now = await page.evaluate(() => window.vornPage.framesShown);
    await page.waitForFunction(n => window.vornPage.framesShown > n, now, { timeout: 60000 });
  }
}
// A check in a browser of its own, on a page of `pageOptions` playing since startRun(page, query):
// body(page) gives the check's note.
async function checkWhilePlaying(title, pageOptions, query, body) {
  const browser = await launch();
  await results.check(title, () => onPage(browser, pageOptions, async page => {
    await startRun(page, query);
    return body(page);
  }));
  await browser.close();
}
function noErrors(page) {
  const errors = page.lines.filter(l => l.type === 'pageerror' || /^VORN: /.test(l.text));
  assert(errors.length === 0, `errors: ${errors.map(l => l.text).join(' | ')}`);
}

if (selected.includes('refit')) await checkWhilePlaying('resized and moved to a screen of another pixel ratio while playing: the buffer follows, the picture stays whole and lit',
  // A display slower than any frame: the pace keeps the screen's ratio throughout.
  { viewport: { width: 480, height: 270 }, deviceScaleFactor: 2 }, '?refresh=600000', async page => {
    const notes = [];
    let buffer = await bufferOf(page);
    assert(buffer.join('x') === '960x540', `the buffer is ${buffer.join('x')} at first, not 960x540`);
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => window.vornPage.songSeconds() > 9.5, null, { timeout: 120000 });
    // viewport: the window's CSS size; ratio: the screen's; buffer: the picture's CSS size x ratio.
    const steps = [
      { viewport: { width: 640, height: 360 }, buffer: [1280, 720] },
      { viewport: { width: 400, height: 300 }, buffer: [854, 480] },  // 400x225 is below 240 rows: 427x240
      { viewport: { width: 640, height: 400 }, ratio: 1, buffer: [640, 360] },
    ];
    const session = await page.context().newCDPSession(page);
    for (const [i, step] of steps.entries()) {
      if (step.ratio) {
        await session.send('Emulation.setDeviceMetricsOverride', { ...step.viewport, deviceScaleFactor: step.ratio, mobile: false });
      } else {
        await page.setViewportSize(step.viewport);
      }
      await waitForBuffer(page, step.buffer, 60000);
      const seen = await page.evaluate(() => ({ ratio: devicePixelRatio, state: window.vornPage.state }));
      assert(seen.state === 'playing', `state ${seen.state} after ${JSON.stringify(step)}`);
      notes.push(`${step.viewport.width}x${step.viewport.height} at ${seen.ratio}: ${step.buffer.join('x')}, ` +
                 await litPicture(page, `refit-${i}.png`, step.ratio ? session : null));
      // The buffer is still the step's after the shot.
      const after = await bufferOf(page);
      assert(after.join('x') === step.buffer.join('x'), `after the screenshot the buffer is ${after.join('x')}`);
    }
    noErrors(page);
    return notes.join('; ') + '; refit-*.png';
});

if (selected.includes('pace')) await checkWhilePlaying('frames behind the display lower the pixel ratio in steps to the floor, with a notice; frames that keep up raise it again',
  { viewport: { width: 640, height: 360 }, deviceScaleFactor: 2 }, '?refresh=1', async page => {
    const notices = [];
    // Every notice the page shows, as it shows it.
    await page.exposeFunction('noticeShown', text => notices.push(text));
    await page.evaluate(() => {
      const notice = document.getElementById('notice');
      new MutationObserver(() => { if (!notice.hidden) window.noticeShown(notice.textContent); })
        .observe(notice, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    const first = await bufferOf(page);
    assert(first.join('x') === '1280x720', `the buffer is ${first.join('x')} at first, not 1280x720`);
    const sizes = [];
    const follow = async (size, ms) => {
      await waitForBuffer(page, size, ms);
      sizes.push(size.join('x'));
    };
    await follow([960, 540], 120000);
    await follow([640, 360], 120000);
    const lowered = await page.evaluate(() => ({ ratio: window.vornPage.pixelScale(), changes: window.vornPage.pace.changes }));
    const shot = await litPicture(page, 'pace-lowered.png');
    // No step below the floor: more frames, and the buffer stays.
    const now = await page.evaluate(() => window.vornPage.framesShown);
    await page.waitForFunction(n => window.vornPage.framesShown >= n, now + 12, { timeout: 120000 });
    const stayed = await bufferOf(page);
    assert(stayed.join('x') === '640x360', `below the floor: ${stayed.join('x')}`);
    assert(lowered.ratio === 1 && lowered.changes === 2, `lowered to ${lowered.ratio} in ${lowered.changes} steps`);
    assert(notices.some(t => /^Lowered the resolution to keep up \(640 x 360\)$/.test(t)),
           `the notices: ${JSON.stringify(notices)}`);
    await page.evaluate(() => { window.vornPage.pace.refreshMs = 600000; });
    await follow([960, 540], 120000);
    await follow([1280, 720], 120000);
    assert(notices.some(t => /^Raised the resolution again \(1280 x 720\)$/.test(t)),
           `the notices: ${JSON.stringify(notices)}`);
    noErrors(page);
    return `1280x720 -> ${sizes.join(' -> ')}; lowered: ${shot}; notices ${JSON.stringify([...new Set(notices)])}`;
});

server.close();
console.log(`screen: ${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
