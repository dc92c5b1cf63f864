// The browser build in Debian's headless chromium, and in Debian's firefox-esr for the desktop
// cases (tests/web/run.sh prepares their inputs, the X display and the sound server):
//   dialog    the setup page shows: the picture, the sizes, the choices and their defaults, every
//             control at least 44 CSS px tall
//   play      Run plays: full screen at the screen's size, the picture 16:9 inside it, frames
//             change, the song clock follows the audio context, Pause freezes picture and clock,
//             Page Down jumps a pattern, a lost WebGL context gives its sentence and the run goes
//             on from the same song position when the context comes back, Escape ends (full
//             screen left, sound stopped, no uncaught error) and the page offers to play again
//   early     the program started while the dialog shows: Run pressed before its precalc is over
//             plays (the loading steps, then the piece); FSAA changed in the dialog starts another
//             whose context has it, and a size changed after its precalc is the picture's size
//             (the first frame after Run is the black one: nothing was left to prepare); one
//             that fails (a data file missing) stays quiet until Run shows its error
//   devices   a phone (upright, then turned while playing) and a tablet: Run by tap with the
//             defaults plays, the picture 16:9 inside the screen, a tap shows the controls, Pause
//             and Resume by tap, no focus ring
//   trouble   a slow line (throttled) whose AudioContext cannot start: the progress reaches 100 %,
//             the first picture follows Run as fast as on a fast line, a notice says the piece
//             plays without sound and the picture moves
//   firefox   Debian's firefox-esr: the dialog, a run (the clock against the audio context),
//             ?frame= against the Linux frames, no WebGL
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
import { startServer, launch, launchFirefox, openPage, closePage, waitFor, waitForLine, waitForState,
         pictureBox, checks, assert } from './support.mjs';

const [dist, out, casesDir, tablePath] = process.argv.slice(2);
const selected = (process.env.VORN_WEB_TESTS ||
                  'dialog play early devices trouble frames baddata nowebgl noaa file firefox').split(/\s+/);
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

// The song clock against the sound: the audio context's time, less the silence the page had to
// leave on its timeline where the queue ran dry (a stall longer than its lead), which the song
// clock skips as the ear does. A song that drifts from the sound shows either way.
function heardAgainstSong(songSpan, audioSpan, gapSpan) {
  const heard = audioSpan - gapSpan;
  assert(Math.abs(songSpan - heard) < 0.25,
         `the song moved ${songSpan.toFixed(3)} s while the audio context moved ${audioSpan.toFixed(3)} s ` +
         `(${gapSpan.toFixed(3)} s of it silent after stalls)`);
  return `song ${songSpan.toFixed(3)} s, audio context ${audioSpan.toFixed(3)} s, ${gapSpan.toFixed(3)} s of it after stalls`;
}

// A screenshot of the page with the picture lit, for its box: the piece has black moments
// (its fade-in, cuts between scenes), where the grain is dark too. Tries a few more frames.
async function litShot(page, file) {
  for (let tries = 0; ; tries++) {
    await page.screenshot({ path: file });
    if (brightest(file) > 16 || tries === 8) return pictureBox(file);
    const now = await page.evaluate(() => window.vornPage.framesShown);
    await waitFor(page, n => window.vornPage.framesShown > n, now, 60000);
  }
}

// ---- dialog ------------------------------------------------------------------------------------
// What the dialog shows, read the same way in both browsers.
const readDialog = () => ({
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
    // Every control's tap target (a checkbox's is its label), with its height in CSS px.
    targets: [...document.querySelectorAll('#choices button, #choices select, #choices label:has(input)')]
      .map(e => [e.id || e.textContent.trim(), e.getBoundingClientRect().height]),
    screen: [screen.width, screen.height],
  });
function checkDialog(seen, screenLabel, turns = false) {
  assert(seen.picture[0] === 320 && seen.picture[1] === 160, `the picture is ${seen.picture.join('x')}, not 320x160`);
  assert(seen.sizes[0] === screenLabel, `the first size is "${seen.sizes[0]}", not "${screenLabel}"`);
  assert(seen.chosenSize === screenLabel, `"${seen.chosenSize}" is preselected, not the screen`);
  assert(seen.sizes.length === seen.modes.length, 'the sizes and the program\'s modes differ');
  // The program's display for the screen: the 16:9 picture that fits it.
  // A device that turns: as large as the picture in either position.
  const [w, h] = turns ? [Math.max(...seen.screen), Math.min(...seen.screen)] : seen.screen;
  const picture = w * 9 <= h * 16 ? [w, Math.round(w * 9 / 16)] : [Math.round(h * 16 / 9), h];
  assert(seen.modes[0].join('x') === picture.join('x'), `the screen's display is ${seen.modes[0].join('x')}, not ${picture.join('x')}`);
  assert(JSON.stringify(seen.aspects) === '["4:3","16:10","16:9"]', `aspects ${seen.aspects}`);
  // FSAA ticked where the browser antialiases, else unticked under its note.
  assert(JSON.stringify(seen.ticks) === `[true,false,${seen.antialias}]` && seen.note === !seen.antialias,
         `Fullscreen, Loop, FSAA ticked: ${seen.ticks}; antialias ${seen.antialias}, note shown ${seen.note}`);
  assert(JSON.stringify(seen.buttons) === '["Run","Exit"]', `buttons ${seen.buttons}`);
  const small = seen.targets.filter(([, height]) => height < 44);
  assert(seen.targets.length === 8 && small.length === 0,
         `controls under 44 px: ${JSON.stringify(small)} (of ${seen.targets.length})`);
}

if (selected.includes('dialog')) await results.check('the dialog page shows', async () => {
  const page = await openPage(browser);
  await page.goto(site);
  await waitForState(page, ['dialog'], 30000);
  const seen = await page.evaluate(readDialog);
  // In a window: the window's size first, then the common sizes that fit in it.
  await page.click('#fullscreen');
  const windowed = await page.evaluate(() => ({
    sizes: [...document.querySelectorAll('#size option')].map(o => o.textContent),
    modes: window.vornPage.modes,
  }));
  await page.click('#fullscreen');
  await page.screenshot({ path: path.join(out, 'dialog.png') });
  await closePage(page);
  checkDialog(seen, 'Screen: 1024 x 768');
  assert(seen.antialias === true, 'SwiftShader antialiases with 4 samples, but the page found no antialiasing');
  // 4:3 is the screen's own shape here.
  assert(seen.aspect === '4:3', `the aspect shown is ${seen.aspect}`);
  assert(JSON.stringify(windowed.sizes) === '["Window: 1024 x 768","640 x 480","800 x 600"]',
         `the window's sizes are ${windowed.sizes}`);
  assert(JSON.stringify(windowed.modes) === '[[1024,576],[640,360],[800,450]]', `their displays ${JSON.stringify(windowed.modes)}`);
  return `${seen.sizes.length} sizes (${seen.sizes.join(', ')}); dialog.png`;
});

// ---- play --------------------------------------------------------------------------------------
// Run → the first picture on this machine on a fast line: the trouble test's slow line is held
// to it.
let unthrottledFirstPicture = null;
if (selected.includes('play')) {
  // The screen is 640x480 here: its picture, 640x360, keeps SwiftShader's frames short enough for
  // the sound's queue on two busy cores.
  const page = await openPage(browser, { viewport: { width: 640, height: 480 } });
  const clock = () => page.evaluate(() => ({ song: window.vornPage.songSeconds(),
                                             audio: window.vornPage.audio.context.currentTime,
                                             gaps: window.vornPage.audio.gapSeconds,
                                             silent: window.vornPage.audio.silent }));
  const shot = async name => {
    const file = path.join(out, name);
    await page.screenshot({ path: file });  // the stage covers the screen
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
  await results.check('Run plays full screen at the screen\'s size, the picture 16:9 in it, the canvas changing', async () => {
    await page.goto(site + '?debugclock');
    await waitForState(page, ['dialog'], 30000);
    // Everything loaded first, so that Run → first picture is this machine's own pace.
    await page.waitForFunction(() => window.vornPage.loaded === 1, null, { timeout: 120000 });
    await page.click('#run');
    const first = await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 120000);
    const state = await page.evaluate(() => ({
      state: window.vornPage.state,
      fullscreen: document.fullscreenElement && document.fullscreenElement.id,
      canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
      firstPicture: window.vornPage.firstSwapMs,
    }));
    assert(state.state === 'playing', `the page is in state ${state.state}`);
    assert(state.fullscreen === 'stage', `full screen holds ${state.fullscreen}, not the stage`);
    assert(state.canvas.join('x') === '640x360', `the canvas draws ${state.canvas.join('x')}, not the screen's 16:9 picture`);
    unthrottledFirstPicture = state.firstPicture;
    playing = true;
    // The piece fades in from black and, until about 9 s, is dark between flashes on the beat;
    // from 9.5 s to 18 s it is lit all the time, wherever on two busy cores the frames land.
    await page.waitForFunction(() => window.vornPage.songSeconds() > 9.5, null, { timeout: 120000 });
    await frames(1);
    const a = await shot('playing-a.png');
    await frames(2);
    const b = await shot('playing-b.png');
    const box = await litShot(page, path.join(out, 'playing-page.png'));
    const changed = psnr(a, b);
    assert(Math.max(brightest(a), brightest(b)) > 64, 'the playing frames are nearly black');
    assert(changed < 60, `two frames two swaps apart are alike (PSNR ${changed} dB)`);
    return `${first.text.slice(6)} (first picture ${Math.round(state.firstPicture)} ms); ${box}; ` +
           `PSNR ${changed.toFixed(1)} dB between frames two swaps apart; playing-page.png`;
  });
  if (playing) await results.check('the song clock follows the audio context', async () => {
    const start = await clock();
    await sleep(10000);
    const end = await clock();
    const songSpan = end.song - start.song, audioSpan = end.audio - start.audio;
    assert(!end.silent, 'the page took its own clock: the audio context had not started two seconds after Run');
    assert(audioSpan > 9.5, `the audio context moved ${audioSpan.toFixed(3)} s in 10 s`);
    return heardAgainstSong(songSpan, audioSpan, end.gaps - start.gaps);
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
  if (playing) await results.check('a lost WebGL context: the sentence, then the run goes on from the same position', async () => {
    await page.evaluate(() => {
      const gl = document.getElementById('canvas').getContext('webgl');
      window.lostContext = gl.getExtension('WEBGL_lose_context');
      window.lostContext.loseContext();
    });
    await waitForState(page, ['lost'], 30000);
    const lost = await page.evaluate(() => ({ text: document.getElementById('lost-text').textContent,
                                              shown: !document.getElementById('lost').hidden,
                                              seconds: window.vornPage.lost.seconds }));
    await page.screenshot({ path: path.join(out, 'lost.png') });
    assert(lost.shown && /^The graphics device was reset/.test(lost.text), `the page says: ${lost.text} (shown: ${lost.shown})`);
    assert(lost.seconds > 0, `the song position kept is ${lost.seconds}`);
    const errors = page.lines.filter(l => l.type === 'pageerror' || /^VORN: (?!The graphics)/.test(l.text));
    assert(errors.length === 0, `errors on the console: ${errors.map(l => l.text).join(' | ')}`);
    const from = page.lines.length;
    await page.evaluate(() => window.lostContext.restoreContext());
    await waitForLine(page, /^vorn: the picture is back; going on from/, 30000, from);
    // The first reading of the new run's clock: where the music starts again.
    const reading = await waitForLine(page, /^vorn-clock ms=/, 120000, from);
    const resumedAt = Number(/ms=(\d+)/.exec(reading.text)[1]) / 1000;
    assert(resumedAt >= lost.seconds - 0.05 && resumedAt < lost.seconds + 1,
           `lost at ${lost.seconds.toFixed(3)} s, the run went on from ${resumedAt.toFixed(3)} s`);
    await frames(2);
    const after = await page.evaluate(() => ({ state: window.vornPage.state, lostShown: !document.getElementById('lost').hidden }));
    assert(after.state === 'playing' && !after.lostShown, `after the restore: ${JSON.stringify(after)}`);
    return `lost at ${lost.seconds.toFixed(3)} s, went on from ${resumedAt.toFixed(3)} s; lost.png`;
  });
  if (playing) await results.check('Escape ends: full screen left, sound stopped, play again offered, no uncaught error', async () => {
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
    // emscripten ends a program by throwing; the page keeps that from the console.
    await sleep(1000);
    const uncaught = page.lines.filter(l => l.type === 'pageerror' || /ExitStatus|Uncaught/.test(l.text));
    assert(uncaught.length === 0, `uncaught: ${uncaught.map(l => l.text).join(' | ')}`);
    return 'ended.png';
  });
  await page.context().close();
}

// ---- the early start ------------------------------------------------------------------------
// The page starts the program when its data is in, while the dialog shows; Run hands it the
// viewer's choices. Each case plays to a lit picture and ends with Escape.
const earlyCases = [
  { name: 'Run before the early precalc is over: its loading steps, then the piece',
    viewport: { width: 640, height: 480 }, shot: 'early-run',
    // Run as soon as the early program has started (the download at 100 %, the precalc at
    // its first steps)
    ready: () => window.vornPage.early && window.vornPage.download === 1 && window.vornPage.prepared < 0.5,
    duringPrecalc: true, canvas: '640x360', antialias: true },
  { name: 'FSAA unticked, then a smaller size once the precalc is over: the new context, the new size',
    viewport: { width: 800, height: 600 }, shot: 'early-resized',
    untickFsaa: true, size: '640 x 480',
    ready: () => window.vornPage.loaded === 1 && window.vornPage.earlyStarts === 2,
    duringPrecalc: false, canvas: '640x360', antialias: false },
];
if (selected.includes('early')) await results.check('an early program that fails: the dialog stays quiet, Run shows the program\'s error', async () => {
  const page = await openPage(browser, { viewport: { width: 640, height: 480 } });
  try {
    // A slide the server does not have: the precalc stops at it with the desktop's fatal text.
    await page.route('**/data/b3.jpg', route => route.fulfill({ status: 404, body: '' }));
    await page.goto(site);
    await waitForState(page, ['dialog'], 30000);
    await waitFor(page, () => window.vornPage.loaded === 1, null, 180000);
    const before = await page.evaluate(() => ({ state: window.vornPage.state, error: window.vornPage.errorShown,
                                                starts: window.vornPage.earlyStarts, failed: window.vornPage.early.failed }));
    const loggedBefore = page.lines.filter(l => /^VORN: /.test(l.text)).map(l => l.text);
    assert(before.starts === 1 && before.failed, `early programs ${before.starts}, the first failed: ${before.failed}`);
    assert(before.state === 'dialog' && before.error === null, `before Run: state ${before.state}, error ${before.error}`);
    assert(loggedBefore.length === 0, `errors on the console before Run: ${loggedBefore.join(' | ')}`);
    await page.click('#run');
    await waitForState(page, ['error'], 120000);
    const error = await page.evaluate(() => window.vornPage.errorShown);
    const logged = page.lines.filter(l => /^VORN: /.test(l.text)).map(l => l.text);
    assert(error === 'error opening file: data/b3.jpg', `after Run the page says: ${error}`);
    assert(logged.length === 1 && logged[0] === 'VORN: ' + error, `the console's errors: ${logged.join(' | ')}`);
    return error;
  } finally {
    await closePage(page);
  }
});
if (selected.includes('early')) for (const c of earlyCases) {
  await results.check(c.name, async () => {
    const page = await openPage(browser, { viewport: c.viewport });
    try {
      await page.goto(site);
      await waitForState(page, ['dialog'], 30000);
      if (c.untickFsaa) {
        // The first early program's precalc over first: the second one replaces a finished one.
        await waitFor(page, () => window.vornPage.loaded === 1, null, 180000);
        await page.click('#fsaa');
      }
      if (c.size) await page.selectOption('#size', { label: c.size });
      await waitFor(page, c.ready, null, 180000);
      const before = await page.evaluate(() => [window.vornPage.prepared, window.vornPage.earlyStarts]);
      await page.click('#run');
      await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000);
      const seen = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const gl = c.getContext('webgl');
        return { swap: window.vornPage.firstSwapMs, black: window.vornPage.blackFrameMs,
                 first: window.vornPage.firstFrameMs, canvas: `${c.width}x${c.height}`,
                 antialias: gl.getContextAttributes().antialias, starts: window.vornPage.earlyStarts };
      });
      assert(seen.black >= 0 && seen.first > seen.black, `Run to the black frame ${seen.black} ms, to the first frame ${seen.first} ms`);
      if (c.duringPrecalc) {
        assert(seen.swap < seen.black, `the first swap after Run (${seen.swap} ms) was the black frame (${seen.black} ms): ` +
               `Run came after the precalc (${before[0]} done when Run was pressed)`);
      } else {
        assert(seen.swap === seen.black, `the first swap after Run came ${seen.swap} ms after it, the black frame ` +
               `${seen.black} ms: the precalc was not over at Run`);
      }
      assert(seen.starts === before[1], `${seen.starts} programs started early, ${before[1]} when Run was pressed`);
      assert(seen.antialias === c.antialias, `the context antialiases: ${seen.antialias}`);
      // The song moves, and the picture drawn is the size chosen, lit (from 9.5 s to 18 s the
      // piece is lit all the time).
      await waitFor(page, () => window.vornPage.songSeconds() > 9.5, null, 120000);
      const canvas = await page.evaluate(() => { const c = document.getElementById('canvas'); return `${c.width}x${c.height}`; });
      assert(canvas === c.canvas, `the canvas draws ${canvas}, not ${c.canvas}`);
      const shot = path.join(out, `${c.shot}.png`);
      const box = await litShot(page, shot);
      assert(brightest(shot) > 64, `the playing picture is nearly black (${c.shot}.png)`);
      await page.keyboard.press('Escape');
      await waitForState(page, ['dialog', 'error'], 60000);
      const ended = await page.evaluate(() => ({ state: window.vornPage.state, status: window.vornPage.exitStatus }));
      assert(ended.state === 'dialog' && ended.status === 0, `state ${ended.state}, status ${ended.status}`);
      const errors = page.lines.filter(l => l.type === 'pageerror' || /^VORN: |ExitStatus|Uncaught/.test(l.text));
      assert(errors.length === 0, `errors on the console: ${errors.map(l => l.text).join(' | ')}`);
      return `Run to the black frame ${Math.round(seen.black)} ms, to the first frame ${Math.round(seen.first)} ms ` +
             `(${Math.round(100 * before[0])} % prepared at Run); ${canvas}; ${box}; ${c.shot}.png`;
    } finally {
      await closePage(page);
    }
  });
}

// ---- phones and tablets ------------------------------------------------------------------------
// chromium's device emulation: the viewport is the screen, a tap is a touch. Each device starts
// with the defaults by tap alone; the phone is turned while it plays.
// The tablet's picture (1180x664) takes SwiftShader seconds a frame, during which chromium holds
// a tap: the controls are tapped on the phone only.
const devices = [
  { name: 'a phone held upright, then turned', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    turnTo: { width: 844, height: 390 }, controls: true, shot: 'phone' },
  { name: 'a tablet held upright', viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, shot: 'tablet' },
];
if (selected.includes('devices')) for (const device of devices) {
  await results.check(`${device.name}: Run by tap plays, the picture 16:9 in the screen${device.controls ? ', tap controls' : ''}`, async () => {
    const page = await openPage(browser, { viewport: device.viewport, deviceScaleFactor: device.deviceScaleFactor,
                                           isMobile: true, hasTouch: true });
    try {
      const { width, height } = device.viewport;
      await page.goto(site);
      await waitForState(page, ['dialog'], 30000);
      const seen = await page.evaluate(readDialog);
      await page.screenshot({ path: path.join(out, `${device.shot}-dialog.png`) });
      checkDialog(seen, `Screen: ${width} x ${height}`, true);
      await page.tap('#run');
      await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000);
      const frames = async count => {
        const now = await page.evaluate(() => window.vornPage.framesShown);
        await waitFor(page, n => window.vornPage.framesShown >= n, now + count, 60000);
      };
      // The piece fades in from black: the picture's box shows once it is lit.
      await waitFor(page, () => window.vornPage.songSeconds() > 4, null, 120000);
      const notes = [await litShot(page, path.join(out, `${device.shot}-playing.png`))];
      // The picture never has a focus ring, even after a tap.
      const focus = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return [document.activeElement === c, getComputedStyle(c).outlineStyle];
      });
      assert(focus[1] === 'none', `the focused picture has an outline (${focus})`);
      const controlsHidden = () => page.evaluate(() => document.getElementById('controls').hidden);
      // A tap on the picture shows the controls (a tap on them while they show hides them).
      // Taps go straight to the touch screen at the element's centre: page.tap's own checks
      // take a round trip to the page each, and SwiftShader's frames hold every one so long that
      // the controls would hide before the tap lands.
      const tapAt = async selector => {
        const [x, y] = await page.evaluate(s => {
          const r = document.querySelector(s).getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];
        }, selector);
        await page.touchscreen.tap(x, y);
      };
      const tapForControls = async () => {
        if (await controlsHidden()) await tapAt('#canvas');
        assert(!await controlsHidden(), 'a tap on the picture shows no controls');
      };
      // A tap on a control, and what it must bring about. On two busy cores a tap can take
      // longer to land than the controls stay (four seconds): it then lands on the picture, as a
      // viewer's late tap would, and is tried again, at most three times.
      const tapControl = async (id, done) => {
        for (let tries = 1; ; tries++) {
          await tapForControls();
          await tapAt(id);
          try {
            await waitFor(page, done, null, 10000);
            return;
          } catch (error) {
            if (tries === 3) throw new Error(`three taps on ${id} did not take: ${error.message}`);
          }
        }
      };
      if (device.controls) {
        // Pause by tap freezes the clock; the controls hide again a few seconds after a tap.
        await tapForControls();
        const controls = await page.evaluate(() => [...document.querySelectorAll('#controls button')]
          .map(b => [b.textContent, b.getBoundingClientRect().height, b.getBoundingClientRect().bottom <= innerHeight]));
        assert(controls.length === 3 && controls.every(([, h, inside]) => h >= 44 && inside),
               `the controls after a tap: ${JSON.stringify(controls)}`);
        await tapControl('#control-pause', () => window.vornPage.instance && window.vornPage.instance._vornWebPaused() === 1);
        await page.screenshot({ path: path.join(out, `${device.shot}-controls.png`) });
        const pausedAt = await page.evaluate(() => window.vornPage.songSeconds());
        await frames(2);
        const stillAt = await page.evaluate(() => window.vornPage.songSeconds());
        assert(stillAt === pausedAt, `paused by tap, the clock went from ${pausedAt} to ${stillAt}`);
        await tapForControls();
        const label = await page.evaluate(() => document.getElementById('control-pause').textContent);
        assert(label === 'Resume', `the pause control says "${label}" while paused`);
        await tapControl('#control-pause', () => window.vornPage.instance._vornWebPaused() === 0);
        await waitFor(page, () => document.getElementById('controls').hidden, null, 15000);
        notes.push(`paused at ${pausedAt.toFixed(2)} s by tap`);
      }
      if (device.turnTo) {
        // Turned while playing: the very next frame shows the picture re-fitted.
        await page.setViewportSize(device.turnTo);
        await frames(1);
        notes.push('turned: ' + await litShot(page, path.join(out, `${device.shot}-turned.png`)));
      }
      if (device.controls) {
        // The Window control leaves full screen and plays on in the page's window.
        await tapControl('#control-fullscreen', () => !document.fullscreenElement);
        await frames(2);
        const windowed = await page.evaluate(() => window.vornPage.state);
        assert(windowed === 'playing', `after the Window control the page is in state ${windowed}`);
        await waitFor(page, () => document.getElementById('controls').hidden, null, 15000);
        notes.push('in the window: ' + await litShot(page, path.join(out, `${device.shot}-window.png`)));
      }
      // Leave (by tap where the controls were tapped): back to the dialog.
      if (device.controls) {
        await tapControl('#control-leave', () => window.vornPage.state !== 'playing');
      } else {
        await page.keyboard.press('Escape');
      }
      await waitForState(page, ['dialog'], 60000);
      return notes.join('; ') + `; ${device.shot}-*.png`;
    } finally {
      await closePage(page);
    }
  });
}

// ---- a page in trouble -------------------------------------------------------------------------
// A slow line (CDP network emulation: about 10 s for the program and data) and an AudioContext
// that never starts (as Firefox's stays suspended without a sound server).
if (selected.includes('trouble')) await results.check('a slow line, no sound: 100 %, then the first picture at once; a notice, a moving picture', async () => {
  const page = await openPage(browser, { viewport: { width: 640, height: 480 } });
  try {
    await page.addInitScript(() => {
      window.AudioContext = class extends window.AudioContext {
        constructor(options) { super(options); super.suspend(); }
        resume() { return new Promise(() => {}); }
      };
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 200,
      downloadThroughput: 600 * 1024, uploadThroughput: 64 * 1024 });
    const loadStart = Date.now();
    await page.goto(site + '?debugclock');
    await waitForState(page, ['dialog'], 60000);
    const figures = [];
    for (;;) {
      const figure = await page.evaluate(() => [window.vornPage.loaded, document.getElementById('status').textContent]);
      figures.push(figure[1]);
      if (figure[0] === 1) break;
      assert(Date.now() - loadStart < 120000, `the download stands at ${figure[1]} after 120 s`);
      await sleep(250);
    }
    const loadSeconds = (Date.now() - loadStart) / 1000;
    const shown = [...new Set(figures.filter(Boolean))];
    assert(shown.some(f => /^Loading: [1-9]\d?%$/.test(f)), `the progress shown: ${shown.join(', ')}`);
    await page.click('#run');
    await waitForLine(page, /^vorn: first picture \d+ ms after Run/, 60000);
    const firstPicture = await page.evaluate(() => window.vornPage.firstSwapMs);
    // 2 s, or twice this machine's own pace on a fast line where that is longer.
    const bound = Math.max(2000, 2 * (unthrottledFirstPicture || 0));
    assert(firstPicture <= bound, `the first picture came ${Math.round(firstPicture)} ms after Run (bound ${bound} ms)`);
    // Sound cannot start: the notice within a few seconds, and the song goes on by the page's clock.
    await waitFor(page, () => !document.getElementById('notice').hidden, null, 10000);
    const notice = await page.evaluate(() => document.getElementById('notice').textContent);
    assert(/plays without sound/.test(notice), `the notice says: ${notice}`);
    await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000);
    await page.screenshot({ path: path.join(out, 'no-sound.png') });
    const reading = () => page.evaluate(() => [window.vornPage.songSeconds(), performance.now() / 1000]);
    const shotA = path.join(out, 'no-sound-a.png');
    await page.screenshot({ path: shotA });
    const [a, wallA] = await reading();
    await sleep(3000);
    const [b, wallB] = await reading();
    const shotB = path.join(out, 'no-sound-b.png');
    await page.screenshot({ path: shotB });
    assert(Math.abs((b - a) - (wallB - wallA)) < 0.25,
           `without sound the song moved ${(b - a).toFixed(3)} s in ${(wallB - wallA).toFixed(3)} s`);
    const changed = psnr(shotA, shotB);
    assert(changed < 60, `the picture stands still without sound (PSNR ${changed} dB)`);
    const state = await page.evaluate(() => window.vornPage.audio.context.state);
    assert(state !== 'running', `the audio context is ${state}: the test's context did start`);
    return `loaded in ${loadSeconds.toFixed(1)} s; first picture ${Math.round(firstPicture)} ms after Run ` +
           `(unthrottled ${Math.round(unthrottledFirstPicture || -1)} ms); song +${(b - a).toFixed(2)} s in ` +
           `${(wallB - wallA).toFixed(2)} s; no-sound.png`;
  } finally {
    await closePage(page);
  }
});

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
  await closePage(page);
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

// ---- Firefox -------------------------------------------------------------------------------------
// Debian's firefox-esr in a window on the X display run.sh started (800x600: the screen), with its
// PulseAudio null sink, driven over WebDriver BiDi: the desktop cases.
if (selected.includes('firefox')) {
  let firefox = null;
  await results.check('Firefox: the dialog page shows', async () => {
    firefox = await launchFirefox();
    const page = await openPage(firefox);
    await page.goto(site);
    await waitForState(page, ['dialog'], 60000);
    const seen = await page.evaluate(readDialog);
    await page.screenshot({ path: path.join(out, 'firefox-dialog.png') });
    await closePage(page);
    checkDialog(seen, `Screen: ${seen.screen[0]} x ${seen.screen[1]}`);
    return `${seen.sizes.join(', ')}; firefox-dialog.png`;
  });
  if (firefox) await results.check('Firefox: Run plays full screen, the picture 16:9, the song clock follows the audio context', async () => {
    const page = await openPage(firefox);
    try {
      await page.goto(site);
      await waitForState(page, ['dialog'], 60000);
      await waitFor(page, () => window.vornPage.loaded === 1, null, 120000);
      await page.click('#run');
      await waitForLine(page, /^vorn: first frame \d+ ms after Run/, 180000);
      const clock = () => page.evaluate(() => ({ song: window.vornPage.songSeconds(),
                                                 audio: window.vornPage.audio.context.currentTime,
                                                 gaps: window.vornPage.audio.gapSeconds,
                                                 silent: window.vornPage.audio.silent }));
      const start = await clock();
      await sleep(8000);
      const end = await clock();
      const box = await litShot(page, path.join(out, 'firefox-playing.png'));
      const state = await page.evaluate(() => ({ full: !!document.fullscreenElement,
        canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height] }));
      const songSpan = end.song - start.song, audioSpan = end.audio - start.audio;
      const heard = heardAgainstSong(songSpan, audioSpan, end.gaps - start.gaps);
      assert(!end.silent, 'the page plays on its own clock: Firefox\'s sound did not start');
      assert(state.full, 'the stage is not full screen');
      assert(audioSpan > 7.5, `the audio context moved ${audioSpan.toFixed(3)} s in 8 s`);
      const from = page.lines.length;
      await page.keyboard.press('Escape');
      await waitForState(page, ['dialog', 'error'], 60000);
      await sleep(1000);
      const ended = await page.evaluate(() => [window.vornPage.state, window.vornPage.exitStatus]);
      assert(ended[0] === 'dialog' && ended[1] === 0, `after Escape: ${ended}`);
      const uncaught = page.lines.slice(from).filter(l => l.type === 'pageerror' || /ExitStatus|Uncaught/.test(l.text));
      assert(uncaught.length === 0, `uncaught: ${uncaught.map(l => l.text).join(' | ')}`);
      return `canvas ${state.canvas.join('x')}; ${box}; ${heard}; firefox-playing.png`;
    } finally {
      await closePage(page);
    }
  });
  for (const t of ['4.6p', '12.0625p']) {
    if (firefox) await results.check(`Firefox: ?frame=${t}&size=640x360 against the Linux program`, async () => {
      const linux = path.join(out, `linux-${t}.png`);
      assert(fs.existsSync(linux), `no Linux frame ${linux}`);
      const page = await openPage(firefox);
      try {
        await page.goto(`${site}?frame=${encodeURIComponent(t)}&size=640x360`);
        const state = await waitForState(page, ['frame', 'error'], 300000);
        assert(state === 'frame', `the page is in state ${state}: ${await page.evaluate(() => window.vornPage.errorShown)}`);
        const png = path.join(out, `firefox-${t}.png`);
        const base64 = await page.evaluate(() => {
          const bytes = window.vornPage.framePng;
          let text = '';
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
          return btoa(text);
        });
        fs.writeFileSync(png, Buffer.from(base64, 'base64'));
        const value = psnr(linux, png);
        execFileSync('convert', [linux, png, '+append', path.join(out, `firefox-side-by-side-${t}.png`)]);
        assert(value >= minPsnr, `PSNR ${value} dB < ${minPsnr} (firefox-side-by-side-${t}.png: Linux | Firefox)`);
        return `PSNR ${value === Infinity ? 'inf' : value.toFixed(2)} dB`;
      } finally {
        await closePage(page);
      }
    });
  }
  if (firefox) await firefox.close();
  await results.check('Firefox without WebGL: the page says what to do', async () => {
    const other = await launchFirefox({ 'webgl.disabled': true });
    try {
      const page = await openPage(other);
      await page.goto(site);
      await waitForState(page, ['error'], 60000);
      const text = await page.evaluate(() => document.getElementById('error-text').textContent);
      await page.screenshot({ path: path.join(out, 'firefox-no-webgl.png') });
      assert(/^VORN needs WebGL.*Turn on hardware acceleration/.test(text), `the box says: ${text}`);
      return 'firefox-no-webgl.png';
    } finally {
      await other.close();
    }
  });
}

await browser.close();
server.close();
console.log(`web: ${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
