// The browser build in Debian's headless chromium (tests/web/run.sh prepares its inputs):
//   dialog    the setup page shows: the picture, the sizes, the choices and their defaults
//   play      Run plays: frames change, the song clock follows the audio context, Pause freezes
//             picture and clock, Page Down jumps a pattern, Escape ends (full screen left, sound
//             stopped) and the page offers to play again
//   frames    ?frame=T&size=WxH against the Linux program's --frame at the same size (PSNR)
//   baddata   the bad-data table's file cases: the page's error line is the Linux program's
//   nowebgl   a browser without WebGL gets the sentence saying what to do
//   noaa      a browser whose WebGL does not antialias: FSAA unticked under a note, plays;
//             ticked anyway, the desktop's fatal text
//   file      a page opened from file:// gets its sentence
// node page.mjs DIST OUT [CASES TABLE]; VORN_WEB_TESTS="frames baddata" runs some of them.
// Screenshots and frames go to OUT.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startServer, launch, openPage, waitForLine, waitForState, checks, assert } from './support.mjs';

const [dist, out, casesDir, tablePath] = process.argv.slice(2);
const selected = (process.env.VORN_WEB_TESTS || 'dialog play frames baddata nowebgl noaa file').split(/\s+/);
const minPsnr = 35;
fs.mkdirSync(out, { recursive: true });
const results = checks();
const server = await startServer(dist, casesDir);
const site = server.base + '/site/';
let browser = await launch();

// ImageMagick's figures: PSNR in dB, and the RMSE of two pictures scaled down to 80x45 (the
// grain, a fresh noise every frame, averages out; motion does not), as a fraction of 255.
function psnr(a, b) {
  let text;
  try {
    text = execFileSync('compare', ['-metric', 'PSNR', a, b, 'null:'], { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } catch (error) {
    text = error.stderr.toString();  // compare exits 1 when the pictures differ
  }
  const value = text.trim().split(/\s+/)[0];
  return value === 'inf' ? Infinity : Number(value);
}
function scaledRmse(a, b) {
  const small = file => {
    const name = file.replace(/\.png$/, '.small.png');
    execFileSync('convert', [file, '-scale', '80x45!', name]);
    return name;
  };
  let text;
  try {
    text = execFileSync('compare', ['-metric', 'RMSE', small(a), small(b), 'null:'],
                        { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } catch (error) {
    text = error.stderr.toString();
  }
  const value = /\(([0-9.e-]+)\)/.exec(text);
  if (!value) throw new Error(`compare says: ${text}`);
  return Number(value[1]);
}
function brightest(file) {
  return Number(execFileSync('convert', [file, '-format', '%[fx:int(255*maxima)]', 'info:']).toString());
}
const sleep = ms => new Promise(r => setTimeout(r, ms));

// ---- dialog ------------------------------------------------------------------------------------
if (selected.includes('dialog')) await results.check('the dialog page shows', async () => {
  const page = await openPage(browser);
  await page.goto(site);
  await waitForState(page, ['dialog'], 30000);
  const seen = await page.evaluate(() => ({
    picture: [document.getElementById('picture').naturalWidth, document.getElementById('picture').naturalHeight],
    sizes: [...document.querySelectorAll('#size option')].map(o => o.textContent),
    chosenSize: document.querySelector('#size').selectedOptions[0].textContent,
    aspects: [...document.querySelectorAll('#aspect option')].map(o => o.textContent),
    aspect: document.querySelector('#aspect').value,
    ticks: ['fullscreen', 'loop', 'fsaa'].map(id => document.getElementById(id).checked),
    buttons: [...document.querySelectorAll('#choices button')].map(b => b.textContent),
    modes: window.vornPage.modes,
    antialias: window.vornPage.antialias,
    note: !document.getElementById('fsaa-note').hidden,
  }));
  await page.screenshot({ path: path.join(out, 'dialog.png') });
  await page.context().close();
  assert(seen.picture[0] === 320 && seen.picture[1] === 160, `the picture is ${seen.picture.join('x')}, not 320x160`);
  assert(seen.sizes[0] === 'Window: 1024 x 768', `the first size is "${seen.sizes[0]}", not the window's`);
  assert(seen.chosenSize === '640 x 480', `"${seen.chosenSize}" is preselected, not 640 x 480`);
  assert(seen.sizes.length === seen.modes.length, 'the sizes and the program\'s modes differ');
  assert(JSON.stringify(seen.aspects) === '["4:3","16:10","16:9"]' && seen.aspect === '4:3', `aspects ${seen.aspects}`);
  // SwiftShader antialiases with 4 samples: FSAA ticked, no note.
  assert(seen.antialias === true && !seen.note, `antialias ${seen.antialias}, note shown ${seen.note}`);
  assert(JSON.stringify(seen.ticks) === '[true,false,true]', `Fullscreen, Loop, FSAA ticked: ${seen.ticks}`);
  assert(JSON.stringify(seen.buttons) === '["Run","Exit"]', `buttons ${seen.buttons}`);
  return `${seen.sizes.length} sizes (${seen.sizes.join(', ')}); dialog.png`;
});

// ---- play --------------------------------------------------------------------------------------
if (selected.includes('play')) {
  const page = await openPage(browser);
  const clock = () => page.evaluate(() => ({ song: window.vornPage.songSeconds(),
                                             audio: window.vornPage.audio.context.currentTime }));
  const shot = async name => {
    const file = path.join(out, name);
    await page.locator('#canvas').screenshot({ path: file });
    return file;
  };
  // Frames come at the page's pace (about one a second on two busy cores): wait for `count`
  // more swaps rather than a fixed time.
  const frames = async count => {
    const now = await page.evaluate(() => window.vornPage.framesShown);
    await page.waitForFunction(n => window.vornPage.framesShown >= n, now + count, { timeout: 60000 });
  };
  const pattern = 16 * 60 / 130;  // 16 beats at 130 BPM
  let playing = false;
  await results.check('Run plays full screen, and the canvas changes from frame to frame', async () => {
    await page.goto(site + '?debugclock');
    await waitForState(page, ['dialog'], 30000);
    await page.click('#run');
    const first = await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 120000);
    const state = await page.evaluate(() => ({
      state: window.vornPage.state,
      fullscreen: document.fullscreenElement && document.fullscreenElement.id,
      canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
    }));
    assert(state.state === 'playing', `the page is in state ${state.state}`);
    assert(state.fullscreen === 'stage', `full screen holds ${state.fullscreen}, not the stage`);
    assert(state.canvas.join('x') === '640x480', `the canvas is ${state.canvas.join('x')}`);
    playing = true;
    await frames(3);
    const a = await shot('playing-a.png');
    await frames(2);
    const b = await shot('playing-b.png');
    await page.screenshot({ path: path.join(out, 'playing-page.png') });
    const changed = psnr(a, b);
    assert(Math.max(brightest(a), brightest(b)) > 64, 'the playing frames are nearly black');
    assert(changed < 60, `two frames two swaps apart are alike (PSNR ${changed} dB)`);
    return `${first.text.slice(6)}; PSNR ${changed.toFixed(1)} dB between frames two swaps apart; playing-a.png`;
  });
  if (playing) await results.check('the song clock follows the audio context', async () => {
    const start = await clock();
    await sleep(10000);
    const end = await clock();
    const songSpan = end.song - start.song, audioSpan = end.audio - start.audio;
    assert(audioSpan > 9.5, `the audio context moved ${audioSpan.toFixed(3)} s in 10 s`);
    assert(Math.abs(songSpan - audioSpan) < 0.25,
           `the song moved ${songSpan.toFixed(3)} s while the audio context moved ${audioSpan.toFixed(3)} s`);
    return `song ${songSpan.toFixed(3)} s, audio context ${audioSpan.toFixed(3)} s`;
  });
  if (playing) await results.check('Page Down jumps to the next pattern', async () => {
    const pressedAt = page.lines.length;
    await page.keyboard.press('PageDown');
    const seek = await waitForLine(page, /^vorn-clock seek t=/, 30000, pressedAt);
    // The clock's last reading before the seek is where the key found the song.
    const seekAt = page.lines.indexOf(seek);
    const readings = page.lines.slice(0, seekAt).filter(l => /^vorn-clock ms=/.test(l.text));
    const before = Number(/ t=([0-9.]+)/.exec(readings[readings.length - 1].text)[1]);
    const target = Number(/ t=([0-9.]+)/.exec(seek.text)[1]);
    assert(target === Math.floor(before) + 1, `from pattern ${before} Page Down went to ${target}`);
    // The frame after the seek reads the clock at once: it finds the song at the new pattern.
    const next = await waitForLine(page, /^vorn-clock ms=/, 30000, seekAt + 1);
    const after = Number(/ t=([0-9.]+)/.exec(next.text)[1]);
    // (a seek lands on the whole millisecond below the pattern: 7 patterns read 6.99996)
    assert(after >= target - 0.001 && after < target + 0.05,
           `the first reading after the seek to pattern ${target} is ${after}`);
    return `pattern ${before.toFixed(3)} -> ${target}; the next frame reads ${after.toFixed(4)}`;
  });
  if (playing) await results.check('Pause freezes picture and clock, and resumes', async () => {
    // Pattern 5 first, with Page Up / Page Down (the particle cloud: bright, and fast on the
    // beat), so that a picture that did not stand still would show; the pause follows at once.
    for (let tries = 0; tries < 20; tries++) {
      const at = (await clock()).song / pattern;
      if (at >= 5 && at < 5.5) break;
      const pressedAt = page.lines.length;
      await page.keyboard.press(at < 5 ? 'PageDown' : 'PageUp');
      await waitForLine(page, /^vorn-clock seek t=/, 30000, pressedAt);
      await frames(1);
    }
    const pressedAt = page.lines.length;
    await page.keyboard.press('Pause');
    await waitForLine(page, /^vorn-clock paused t=/, 30000, pressedAt);
    await frames(1);
    const before = await clock();
    const p0 = await shot('paused-a.png');
    await frames(3);
    const p1 = await shot('paused-b.png');
    const after = await clock();
    const still = scaledRmse(p0, p1);
    assert(after.song === before.song, `paused, the clock went from ${before.song} to ${after.song}`);
    // Every paused frame puts the song back to the frozen moment and reads its spectrum there,
    // so the picture stands still but for the grain, a fresh noise every frame (about 0.002 at
    // this scale; a spectrum read a buffer off moves the whole picture's brightness, 0.03-0.07).
    assert(still < 0.01, `paused frames three swaps apart differ by ${still}`);
    await page.screenshot({ path: path.join(out, 'paused-page.png') });
    await page.keyboard.press('Pause');
    // What the same measure gives on moving pictures: the frozen one against the next frames.
    let moving = 0;
    for (let i = 0; i < 4; i++) {
      await frames(1);
      moving = Math.max(moving, scaledRmse(p1, await shot(`resumed-${i}.png`)));
    }
    const resumed = await clock();
    assert(resumed.song > after.song + 0.5, `after the second Pause the clock reads ${resumed.song} (paused at ${after.song})`);
    assert(moving > 3 * still, `resumed, the picture moved by ${moving}, paused by ${still}`);
    return `frozen at ${after.song.toFixed(3)} s; RMSE at 80x45: paused ${still.toFixed(4)}, resumed ${moving.toFixed(4)}`;
  });
  if (playing) await results.check('Escape ends: full screen left, sound stopped, play again offered', async () => {
    await page.keyboard.press('Escape');
    await waitForState(page, ['dialog', 'error'], 60000);
    const ended = await page.evaluate(() => ({
      state: window.vornPage.state, status: window.vornPage.exitStatus,
      fullscreen: document.fullscreenElement, audio: window.vornPage.audio.context.state,
      sources: window.vornPage.audio.sources.size,
      note: !document.getElementById('ended-note').hidden, run: document.getElementById('run').textContent,
    }));
    await page.screenshot({ path: path.join(out, 'ended.png') });
    assert(ended.state === 'dialog' && ended.status === 0, `state ${ended.state}, status ${ended.status}`);
    assert(ended.fullscreen === null, 'the page is still full screen');
    assert(ended.audio === 'closed' && ended.sources === 0, `audio ${ended.audio} with ${ended.sources} buffers queued`);
    assert(ended.note && ended.run === 'Play again', `note shown ${ended.note}, button "${ended.run}"`);
    return 'ended.png';
  });
  await page.context().close();
}

// ---- frames ------------------------------------------------------------------------------------
async function pageFrame(base, t, size) {
  const page = await openPage(browser);
  await page.goto(`${base}?frame=${encodeURIComponent(t)}&size=${size}`);
  const state = await waitForState(page, ['frame', 'error'], 300000).catch(() => 'timeout');
  let png = null, error = null;
  if (state === 'frame' && await page.evaluate(() => !!window.vornPage.framePng)) {
    // The page's own link, as a viewer saves it.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#frame-save')]);
    png = path.join(out, `web-${path.basename(new URL(base).pathname) || 'site'}-${t}.png`);
    await download.saveAs(png);
  } else {
    error = await page.evaluate(() => window.vornPage.errorShown).catch(() => null);
  }
  return { page, png, error, state };
}

if (selected.includes('frames')) {
  const size = '640x360';
  const rows = [];
  for (const t of ['1.5p', '2.02p', '4.6p', '12.0625p', '25.5p']) {
    await results.check(`?frame=${t}&size=${size} against the Linux program`, async () => {
      const linux = path.join(out, `linux-${t}.png`);
      assert(fs.existsSync(linux), `no Linux frame ${linux}`);
      const { page, png, error, state } = await pageFrame(site, t, size);
      if (t === '12.0625p') await page.screenshot({ path: path.join(out, 'frame-page.png') });
      await page.context().close();
      assert(png, `the page is in state ${state}: ${error}`);
      const dims = execFileSync('identify', ['-format', '%wx%h', png]).toString();
      assert(dims === size, `the page's frame is ${dims}`);
      // (the particle cloud at 4.6p peaks near 60 of 255: dark, not black)
      assert(brightest(linux) > 32, 'the Linux frame is nearly black');
      const value = psnr(linux, png);
      execFileSync('convert', [linux, png, '+append', path.join(out, `side-by-side-${t}.png`)]);
      rows.push(`${t}\t${value === Infinity ? 'inf' : value.toFixed(2)}`);
      assert(value >= minPsnr, `PSNR ${value} dB < ${minPsnr} (side-by-side-${t}.png: Linux | page)`);
      return `PSNR ${value === Infinity ? 'inf' : value.toFixed(2)} dB`;
    });
  }
  fs.writeFileSync(path.join(out, 'psnr.tsv'), 'position\tPSNR dB\n' + rows.join('\n') + '\n');
}

// ---- bad data ----------------------------------------------------------------------------------
if (selected.includes('baddata') && tablePath) {
  // CASE EXPECT T LINUX-LINE (the Linux program's "VORN: " line, its folder written as data/)
  const table = fs.readFileSync(tablePath, 'utf8').split('\n').filter(Boolean).map(l => l.split('\t'));
  let shotTaken = false;
  for (const [name, expect, t, linuxLine] of table) {
    await results.check(`bad data: ${name}`, async () => {
      const { page, png, error, state } = await pageFrame(`${server.base}/cases/${name}/`, t, '160x90');
      if (expect === 'fail' && !shotTaken && state === 'error') {
        await page.screenshot({ path: path.join(out, 'error-page.png') });
        shotTaken = true;
      }
      const logged = page.lines.filter(l => /^VORN: /.test(l.text)).map(l => l.text);
      await page.context().close();
      if (expect === 'play') {
        assert(png, `no frame (state ${state}): ${error}`);
        assert(brightest(png) > 16, 'the frame is black');
        return 'plays';
      }
      const wanted = linuxLine.replace(/^VORN: /, '');
      assert(state === 'error', `state ${state}, not an error`);
      assert(error === wanted, `the page says "${error}", the Linux program "${wanted}"`);
      assert(logged.includes('VORN: ' + wanted), `the console lacks the line (it has: ${logged.join(' | ')})`);
      return error;
    });
  }
}

// ---- a browser without antialiasing -------------------------------------------------------------
// As a browser on a blocklisted driver or software rendering gives it: every WebGL context
// without antialiasing, however it is asked.
if (selected.includes('noaa')) await results.check('no antialiasing: FSAA off by default, the run plays; ticked, the fatal text', async () => {
  const page = await openPage(browser);
  await page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
      if (/webgl/.test(type)) attributes = Object.assign({}, attributes, { antialias: false });
      return getContext.call(this, type, attributes);
    };
  });
  await page.goto(site);
  await waitForState(page, ['dialog'], 30000);
  const seen = await page.evaluate(() => ({
    antialias: window.vornPage.antialias, fsaa: document.getElementById('fsaa').checked,
    note: document.getElementById('fsaa-note').hidden ? null : document.getElementById('fsaa-note').textContent,
  }));
  await page.screenshot({ path: path.join(out, 'dialog-no-antialiasing.png') });
  assert(seen.antialias === false && seen.fsaa === false, `antialias ${seen.antialias}, FSAA ticked ${seen.fsaa}`);
  assert(/FSAA is off/.test(seen.note || ''), `the note: ${seen.note}`);
  // Ticked by the viewer: the program's own fatal text, as on a desktop display without it.
  await page.click('#fullscreen');
  await page.click('#fsaa');
  await page.click('#run');
  await waitForState(page, ['error'], 120000);
  const error = await page.evaluate(() => window.vornPage.errorShown);
  assert(error === 'Did not find any suitable pixelformats with multisampling, try without FSAA',
         `ticked, the page says: ${error}`);
  // Back, unticked: it plays.
  await page.click('#error-back');
  await waitForState(page, ['dialog'], 30000);
  await page.click('#fsaa');
  const runAt = page.lines.length;
  await page.click('#run');
  const first = await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000, runAt);
  const shot = path.join(out, 'playing-no-antialiasing.png');
  await page.waitForFunction(n => window.vornPage.framesShown >= n,
                             await page.evaluate(() => window.vornPage.framesShown) + 2, { timeout: 60000 });
  await page.locator('#canvas').screenshot({ path: shot });
  await page.keyboard.press('Escape');
  await waitForState(page, ['dialog', 'error'], 60000);
  const ended = await page.evaluate(() => ({ state: window.vornPage.state, status: window.vornPage.exitStatus }));
  await page.context().close();
  assert(ended.state === 'dialog' && ended.status === 0, `unticked: state ${ended.state}, status ${ended.status}`);
  return `${first.text.slice(6)}; dialog-no-antialiasing.png, playing-no-antialiasing.png`;
});

// ---- no WebGL, file:// -------------------------------------------------------------------------
async function sentence(name, launchFlags, address, pattern, shotName) {
  await results.check(name, async () => {
    const other = launchFlags ? await chromiumWithout(launchFlags) : browser;
    const page = await openPage(other);
    await page.goto(address);
    await waitForState(page, ['error'], 30000);
    const text = await page.evaluate(() => document.getElementById('error-text').textContent);
    const visible = await page.locator('#error').isVisible();
    const canvasShown = await page.locator('#stage').isVisible();
    await page.screenshot({ path: path.join(out, shotName) });
    const logged = page.lines.some(l => l.text.includes(text));
    await page.context().close();
    if (other !== browser) await other.close();
    assert(visible && !canvasShown, 'the error box is not what the page shows');
    assert(pattern.test(text), `the box says: ${text}`);
    assert(logged, 'the sentence is not on the console');
    return shotName;
  });
}
async function chromiumWithout(flags) {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: process.env.VORN_CHROMIUM || '/usr/bin/chromium',
                           headless: true, args: ['--no-sandbox', ...flags] });
}
if (selected.includes('nowebgl'))
  await sentence('no WebGL: the page says what to do', ['--disable-gpu', '--disable-software-rasterizer'],
                 site, /^VORN needs WebGL.*Turn on hardware acceleration/, 'no-webgl.png');
if (selected.includes('file'))
  await sentence('file://: the page says to serve the folder', null,
                 'file://' + path.resolve(dist, 'index.html'), /file:\/\/ addresses\. Serve this folder/, 'file.png');

await browser.close();
server.close();
console.log(`web: ${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
