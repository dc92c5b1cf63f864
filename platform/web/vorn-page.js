// The page around the program: the setup dialog's controls, the download of the program and its
// data, one instance of the program per run (vorn.js / vorn.wasm, built with emscripten), the
// sound's AudioContext (or the page's own clock where sound cannot start), the picture fitted
// into the window or the screen, the touch controls, a lost WebGL context, the error box, and
// the two requests by address:
//   index.html?frame=T&size=WxH[&aspect=A]   one frame, as `vorn --frame T` renders it
//   index.html?timedemo[&size=WxH][&fps=N][&readback]   the timedemo; its figures on the page
//                                            and console (readback: its split waits for the
//                                            drawing, at some cost in frames)
// Every address is relative, so the folder works from any folder of any static web server.
//
// The program reaches the page through Module.vornPage (platform/web/video.cpp and
// audio_device.cpp); tests read window.vornPage (the same object).
'use strict';

(function () {
  const $ = id => document.getElementById(id);
  const params = new URLSearchParams(location.search);

  // ---- texts ---------------------------------------------------------------------------------
  const fileText =
    'VORN cannot run from a file opened in the browser: browsers do not load its program ' +
    '(vorn.wasm) from file:// addresses. Serve this folder with a web server and open it ' +
    'over http:// instead, for example with scripts/serve-web, or with ' +
    '"python3 -m http.server --bind 127.0.0.1 8000" run in this folder and ' +
    'http://127.0.0.1:8000/ opened in the browser.';
  const webglText =
    'VORN needs WebGL, and this browser has it turned off or cannot provide it. Turn on ' +
    'hardware acceleration (or WebGL) in the browser\'s settings and reload the page, update ' +
    'the graphics driver, or open the page in another browser.';
  const lostText =
    'The graphics device was reset, and the picture with it. VORN goes on from where it was ' +
    'as soon as the browser gives the picture back.';
  const silentText =
    'VORN plays without sound: this browser did not start its sound output.';

  // ---- the page's state, shared with the program and the tests -------------------------------
  const page = {
    state: 'starting',   // starting, dialog, loading, playing, rendering (?frame, ?timedemo),
                         // frame (shown), report (the timedemo's), error, closed
    modes: [],           // [width, height] of each size the dialog offers (the display's modes)
    errorShown: null,    // the text in the error box
    runClickedAt: 0,     // performance.now() of the last Run
    firstSwapMs: -1,     // Run to the first frame shown (a loading step, or the black frame), in ms
    blackFrameMs: -1,    // Run to the start-up's black frame (the first after the precalc), in ms
    firstFrameMs: -1,    // Run to the first frame of the production, in ms
    loaded: 0,           // what is done before Run can play at once, 0..1: the download's share,
                         // then the precalc's (the progress figure)
    download: 0,         // the download's share done (program and data), 0..1
    prepared: 0,         // the early start's precalc and warm-up, in loading steps, 0..1
    early: null,         // the program started early, while the dialog shows (its run)
    earlyStarts: 0,      // programs started early so far
    antialias: false,    // WebGL gives a 4-sample antialiased context
    framesShown: 0,      // swaps so far (the loading bar's included)
    instance: null,      // the program's module while it runs
    output: [],          // the program's stdout lines of this run
    exitStatus: null,
    lost: null,          // while a lost WebGL context waits to come back: { seconds, restore }
    restores: 0,         // runs started again after a lost context
  };
  window.vornPage = page;

  function show(section) {
    for (const id of ['setup', 'stage', 'error', 'frame', 'report', 'closed'])
      $(id).hidden = id !== section && !(section === 'stage+report' && (id === 'stage' || id === 'report'));
  }

  // ---- the error box ---------------------------------------------------------------------------
  // `logged`: the program has already put the text on the console (its stderr).
  function showError(text, logged) {
    if (page.errorShown !== null) return;
    page.errorShown = text;
    page.state = 'error';
    if (!logged) console.error('VORN: ' + text);
    leaveFullscreen();
    $('error-text').textContent = text;
    show('error');
    $('error-back').hidden = startupProblem !== null || isRequest();
  }
  $('error-back').addEventListener('click', () => {
    page.errorShown = null;
    showSetup(false);
  });

  // ---- what the browser must offer -------------------------------------------------------------
  // WebGL at all, and whether it antialiases when asked: some browsers and drivers (software
  // rendering, a blocklisted GPU) give a context without it however they are asked, and FSAA is
  // then off by default, as on a desktop display without a 4-sample format.
  function webglAvailable() {
    try {
      const canvas = document.createElement('canvas');
      const gl = canvas.getContext('webgl', { antialias: true });
      if (!gl) return false;
      const attributes = gl.getContextAttributes();
      page.antialias = !!(attributes && attributes.antialias) && gl.getParameter(gl.SAMPLES) >= 4;
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }
  let startupProblem = null;
  if (location.protocol === 'file:') startupProblem = fileText;
  else if (!webglAvailable()) startupProblem = webglText;
  if (!page.antialias) {
    $('fsaa').checked = false;
    $('fsaa-note').hidden = false;
  }

  function isRequest() { return params.has('frame') || params.has('timedemo'); }

  // ---- the download: the program and its data ---------------------------------------------------
  // data/files.txt and program.txt (written by scripts/build-web) list "NAME SIZE" a line: the
  // data files, and the program's own two (vorn.js, vorn.wasm). All of it loads from the page's
  // start, in one progress figure, so that Run after 100 % has nothing left to wait for. A data
  // file the server does not have is left out of the program's file system, so the program
  // reports it missing exactly as the desktop program does.
  const data = { files: new Map(), total: 0, received: 0, done: null, program: null };
  // The progress figure: the download is its first part, by bytes; the precalc and warm-up of
  // the early start (below) its last fifth, by loading steps. Where no program starts early
  // (the FSAA box asks what the browser cannot give: Run shows the program's own text) the
  // last part counts as done.
  const precalcShare = 0.2;
  function setProgress(fraction) {
    page.download = fraction;
    showProgress();
  }
  function setPrepared(fraction) {
    page.prepared = fraction;
    showProgress();
  }
  function showProgress() {
    const loaded = page.download < 1 ? page.download * (1 - precalcShare)
                                     : 1 - precalcShare + precalcShare * page.prepared;
    page.loaded = page.download === 1 && page.prepared === 1 ? 1 : Math.min(loaded, 0.999);
    $('loading-bar').value = page.loaded;
    showStatus();
  }
  // The dialog's status line: the download's progress, then whether the page plays offline.
  function showStatus() {
    if (page.state !== 'dialog') return;
    $('status').textContent = page.loaded < 1 ? `Loading: ${Math.floor(page.loaded * 100)}%`
                            : offlineTexts[page.offline] || '';
  }
  async function fetchFile(address) {
    const response = await fetch(address);
    if (response.status === 404) return null;
    if (!response.ok) throw new Error(`${address}: the server answered ${response.status} ${response.statusText}`);
    const parts = [];
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      length += value.length;
      data.received += value.length;
      setProgress(data.total ? Math.min(1, data.received / data.total) : 0);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes;
  }
  async function readList(address) {
    const response = await fetch(address);
    if (!response.ok) throw new Error(`${address}: the server answered ${response.status} ${response.statusText}`);
    return (await response.text()).split('\n').map(l => l.trim()).filter(Boolean)
      .map(l => { const [name, size] = l.split(/\s+/); return { name, size: Number(size) || 0 }; });
  }
  // The program: vorn.js run as a script (it defines createVorn), vorn.wasm compiled once here;
  // every run instantiates that compiled module afresh.
  async function loadProgram() {
    const [script, wasm] = await Promise.all([fetchFile('vorn.js'), fetchFile('vorn.wasm')]);
    if (!script || !wasm) throw new Error('the program (vorn.js, vorn.wasm) is missing from the server');
    const compiled = WebAssembly.compile(wasm);
    const element = document.createElement('script');
    element.textContent = new TextDecoder().decode(script);
    document.body.appendChild(element);
    if (typeof createVorn !== 'function') throw new Error('vorn.js did not load');
    return compiled;
  }
  async function download() {
    const [program, list] = await Promise.all([readList('program.txt'), readList('data/files.txt')]);
    data.total = [...program, ...list].reduce((sum, f) => sum + f.size, 0);
    data.program = loadProgram();
    // A few at a time: the song and the program are most of the bytes, the pictures come
    // alongside them.
    const queue = list.slice();
    async function worker() {
      while (queue.length) {
        const f = queue.shift();
        data.files.set(f.name, await fetchFile('data/' + f.name));
      }
    }
    await Promise.all([data.program, worker(), worker(), worker()]);
    setProgress(1);
  }

  // ---- playing offline ---------------------------------------------------------------------------
  // service-worker.js keeps the whole folder of this build in one cache; registered once the
  // dialog's page has loaded everything (the worker then reads the same files again, most of
  // them from the browser's own cache). A new build's worker waits until this page (and every
  // other of the folder's pages open) holds every file it needs in memory, then takes over and
  // deletes the old build's cache: this page plays on with its own build, the next load gets the
  // new one whole. Browsers offer workers over HTTPS and from 127.0.0.1 only; elsewhere the page
  // plays as before.
  //   page.offline: 'none' (no worker here), 'installing', 'ready', 'updated' (a newer build
  //   is in the cache: the next load plays it), 'failed'
  const offlineTexts = {
    ready: 'Ready to play offline',
    updated: 'Ready to play offline; a new version plays after a reload',
  };
  page.offline = 'none';
  // `request`: a request by address (?frame, ?timedemo) registers nothing (a timedemo measures
  // the program alone), but holds a new build back while it loads like any page.
  async function keepForOffline(request) {
    if (!('serviceWorker' in navigator)) return;
    let registration;
    try {
      registration = request ? await navigator.serviceWorker.getRegistration()
                             : await navigator.serviceWorker.register('service-worker.js');
      if (!registration) return;
      page.offline = 'installing';
    } catch (error) {
      page.offline = 'failed';
      console.warn(`VORN: cannot play offline: ${error && error.message ? error.message : error}`);
      return;
    }
    const builtFor = navigator.serviceWorker.controller;
    // Why a worker could not keep the files, in its own words.
    let told = false;
    navigator.serviceWorker.addEventListener('message', event => {
      if (!event.data || !event.data.notKept) return;
      told = true;
      console.warn(`VORN: cannot play offline: ${event.data.notKept}`);
    });
    const settle = () => {
      // A newer build's worker, its cache filled: this page no longer needs its own build's.
      if (registration.waiting) registration.waiting.postMessage('take-over');
      const active = registration.active;
      if (active && active.state === 'activated') {
        const before = page.offline;
        page.offline = builtFor && navigator.serviceWorker.controller !== builtFor ? 'updated' : 'ready';
        if (before !== page.offline) console.log(`vorn: offline ${page.offline}`);
      } else if (!active && !registration.installing && !registration.waiting && page.offline === 'installing') {
        page.offline = 'failed';
        if (!told) console.warn('VORN: cannot play offline: the page\'s files could not be kept');
      }
      showStatus();
    };
    const follow = worker => { if (worker) worker.addEventListener('statechange', settle); };
    follow(registration.installing);
    follow(registration.waiting);
    follow(registration.active);
    registration.addEventListener('updatefound', () => follow(registration.installing));
    navigator.serviceWorker.addEventListener('controllerchange', settle);
    settle();
    // A page served by the worker asks the server for a newer build at once.
    if (builtFor && !request) registration.update().catch(() => {});
  }

  // ---- sound -----------------------------------------------------------------------------------
  // The AudioContext is made by Run's click (browsers start sound from a click only) and closed
  // when the viewer's run is over (a run started again after a lost context keeps it: no click
  // comes then). Buffers are queued back to back on its timeline.
  //
  // Where sound cannot start (no output device: Firefox then keeps its context suspended; a
  // browser that refuses it), the program would wait for a clock that never moves. If the
  // context is not running a couple of seconds after Run, the page's own clock takes its place:
  // the same timeline, continued from where the context stood, with buffers counted but not
  // played, and a notice says the piece plays without sound.
  const audio = {
    context: null,
    silent: false,
    silentOrigin: 0,     // performance.now() in seconds, less the timeline's time, when silent
    sources: new Set(),
    end: 0,
    // Seconds of the timeline left silent because the queue had run dry (a stall of the page
    // longer than the queue's lead): the song clock follows the ear across them, so the context's
    // time runs that much ahead of the song.
    gapSeconds: 0,
    timer: 0,
    watchdog: 0,
    prepare() {
      if (!this.context || this.context.state === 'closed') {
        this.silent = false;
        try {
          this.context = new AudioContext({ sampleRate: 44100 });
        } catch (e) {
          try { this.context = new AudioContext(); } catch (e2) { this.context = null; }
        }
      }
      if (this.context) this.context.resume().catch(() => {});
      clearTimeout(this.watchdog);
      // Whether the sound started is asked when the song starts (open), after the precalc, its
      // warm-up and the start-up's two-second pause: the context gets all that time, however
      // busy the page and the machine are meanwhile (the warm-up's first draws keep a slow
      // machine's processors busy for seconds).
    },
    goSilent() {
      const from = this.context && this.context.state !== 'closed' ? this.context.currentTime : 0;
      this.silentOrigin = performance.now() / 1000 - from;
      this.silent = true;
      for (const s of this.sources) {
        s.onended = null;
        try { s.stop(); } catch (e) { /* never started */ }
        s.disconnect();
      }
      this.sources.clear();
      console.warn('VORN: ' + silentText);
      showNotice(silentText);
    },
    now() {
      return this.silent ? performance.now() / 1000 - this.silentOrigin : this.context.currentTime;
    },
    // A browser that gave no context at all cannot start sound either.
    open(rate) {
      const c = this.context;
      // No context, or one that has not started in all the time since Run: no sound here.
      if (!this.silent && (!c || c.state !== 'running')) this.goSilent();
      this.end = this.now();
      return true;
    },
    queued() { return this.end - this.now(); },
    queue(samples, frames) {
      if (this.silent) {
        this.end = Math.max(this.end, this.now()) + frames / 44100;
        return;
      }
      const c = this.context;
      const buffer = c.createBuffer(2, frames, 44100);
      const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
      for (let i = 0; i < frames; i++) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      const source = c.createBufferSource();
      source.buffer = buffer;
      source.connect(c.destination);
      // Right after the previous buffer; after a stall, from now.
      const start = Math.max(this.end, c.currentTime);
      this.gapSeconds += start - this.end;
      source.start(start);
      source.startsAt = start;
      this.end = start + frames / 44100;
      this.sources.add(source);
      source.onended = () => this.sources.delete(source);
    },
    discard() {
      const now = this.now();
      this.end = now;
      for (const s of this.sources) {
        if (s.startsAt > now) {
          s.onended = null;
          s.stop();
          s.disconnect();
          this.sources.delete(s);
        } else {
          this.end = Math.max(this.end, s.startsAt + s.buffer.duration);
        }
      }
    },
    start() {
      clearInterval(this.timer);
      this.timer = setInterval(() => {
        if (page.instance) page.instance._vornWebAudioPump();
      }, 20);
    },
    // The program stopped its output: silence at once.
    close() {
      clearInterval(this.timer);
      this.timer = 0;
      for (const s of this.sources) {
        s.onended = null;
        try { s.stop(); } catch (e) { /* never started */ }
        s.disconnect();
      }
      this.sources.clear();
    },
    // The viewer's run is over.
    release() {
      this.close();
      clearTimeout(this.watchdog);
      if (this.context && this.context.state !== 'closed') this.context.close().catch(() => {});
    },
  };
  page.audio = audio;

  // ---- the notices and the touch controls --------------------------------------------------------
  // A notice over the picture: it stays until the production has shown itself for a while.
  const noticeShownMs = 8000;
  let noticeTimer = 0;
  function hideNotice() {
    clearTimeout(noticeTimer);
    $('notice').hidden = true;
  }
  function showNotice(text) {
    $('notice').textContent = text;
    $('notice').hidden = false;
    placeNotice();
    clearTimeout(noticeTimer);
    if (page.firstFrameMs >= 0) noticeTimer = setTimeout(hideNotice, noticeShownMs);
  }

  // The notice sits at the top of the picture, not in a bar above it (an upright phone's are
  // most of its screen).
  function placeNotice() {
    const notice = $('notice');
    if (notice.hidden || stage.hidden) return;
    const [, height] = pictureIn(stage.clientWidth, stage.clientHeight);
    notice.style.top = `${Math.max(0, Math.round((stage.clientHeight - height) / 2)) + 12}px`;
  }

  // A tap (or click) on the playing picture shows Pause/Resume, Full screen/Window and Leave;
  // they hide again after a few seconds without a tap.
  const controlsShownMs = 4000;
  let controlsTimer = 0;
  function controlsShown() { return !$('controls').hidden; }
  function hideControls() {
    clearTimeout(controlsTimer);
    $('controls').hidden = true;
    stage.classList.remove('controls');
  }
  function showControls() {
    if (!page.instance || page.state !== 'playing') return;
    $('control-pause').textContent = page.instance._vornWebPaused() ? 'Resume' : 'Pause';
    $('control-fullscreen').textContent = page.fullscreen ? 'Window' : 'Full screen';
    $('controls').hidden = false;
    stage.classList.add('controls');  // the pointer shows over a full-screen picture meanwhile
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(hideControls, controlsShownMs);
  }

  // ---- the display -----------------------------------------------------------------------------
  // A page's pixels are square. The program draws the 16:9 picture alone, in a canvas of that
  // shape, and the page fits the canvas into its box over black (object-fit: contain): bars
  // above and below on a box taller than 16:9, at the sides on one wider, whatever the box is
  // (a window, the screen, either after the device turns) and at once when it changes.
  const stage = $('stage');
  let canvas = $('canvas');
  function pictureIn(width, height) {
    return width * 9 <= height * 16 ? [width, Math.round(width * 9 / 16)]
                                    : [Math.round(height * 16 / 9), height];
  }
  // Phones and tablets turn: a box that follows the screen or the window gets a drawing buffer
  // as large as the picture in either position, so that turning the device re-fits the picture
  // at once and never enlarges it past the pixels drawn.
  const deviceTurns = navigator.maxTouchPoints > 0;
  function drawingSizeFor(width, height, follows) {
    let size = pictureIn(width, height);
    if (follows && deviceTurns) {
      const turned = pictureIn(height, width);
      if (turned[0] > size[0]) size = turned;
    }
    // A program window is at least 320x240: a smaller picture is drawn at 427x240 and shown
    // smaller.
    if (size[1] < 240) size = [427, 240];
    return size;
  }
  // The box the run is shown in: the screen (full screen, or the page's window when the browser
  // refuses full screen), the page's window, or a size of the dialog's list, never larger than
  // the window (a window made smaller while playing shrinks it).
  function layoutStage() {
    const entry = page.entry;
    const covers = page.fullscreenChosen || (entry && entry.follows);
    stage.classList.toggle('cover', !!covers);
    if (covers || !entry) {
      stage.style.width = stage.style.height = '';
    } else {
      stage.style.width = entry.width + 'px';
      stage.style.height = entry.height + 'px';
    }
  }
  function leaveFullscreen() {
    page.fullscreen = false;
    page.fullscreenChosen = false;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  async function enterFullscreen() {
    page.fullscreenChosen = true;
    layoutStage();
    try {
      await stage.requestFullscreen();
      page.fullscreen = true;
    } catch (e) {
      console.warn('VORN: full screen refused by the browser (' + e.message + '); playing in the page');
    }
  }
  // ---- the drawing buffer's pixels ---------------------------------------------------------------
  // A display on the screen draws its picture at the device's pixels: the picture's CSS size
  // (the size chosen, or for the screen or the window the 16:9 picture its box holds now) times
  // a ratio, the screen's devicePixelRatio at most 2 (beyond that a phone's fill rate goes
  // before the eye sees more), or what ?scale=S asks (0.25 to 4, fixed). The program takes a new
  // buffer between two frames (platform/web/video.cpp) whenever the box, the screen's ratio (the
  // window moved to another screen) or the pace below changes it.
  //
  // The pace: where frames fall behind the display (the median time between frames over the
  // last 2 s and at least 8 frames is more than 1.5 refresh intervals), the ratio goes down a
  // step (2, 1.5, 1, 0.75, 0.5), never below 0.5 nor below a picture of 640x360 (the smallest
  // size the dialog offers), and a notice says so; where they keep up (the median within 1.2
  // intervals) for 6 s and 12 frames, it goes back up a step. A step up that falls behind again
  // within 10 s doubles that wait. The pace stops while the program is paused or the page hidden,
  // and ?scale= turns it off. The refresh interval is the median time between animation frames
  // while no program runs (the dialog), or what ?refresh=MS says; a test may set
  // page.pace.refreshMs to stand for another display. Every frame still is the song position's:
  // only the number of pixels it is drawn at changes.
  const fixedScale = Number(params.get('scale')) > 0
    ? Math.min(Math.max(Number(params.get('scale')), 0.25), 4) : 0;
  const paceSteps = [1.5, 1, 0.75, 0.5];
  const smallestPicture = [640, 360];
  const pace = {
    fixed: fixedScale,
    refreshMs: Number(params.get('refresh')) > 0 ? Number(params.get('refresh')) : 1000 / 60,
    measured: !(Number(params.get('refresh')) > 0),
    lowered: 0,        // steps below the screen's own ratio
    riseWaitMs: 6000,
    raisedAt: -Infinity,
    frames: [],        // [performance.now(), ms since the frame before] since the last change
    lastFrameAt: 0,
    changes: 0,        // steps taken, either way
    dirty: true,       // the wanted buffer must be worked out again
  };
  page.pace = pace;
  function screenScale() { return Math.min(window.devicePixelRatio || 1, 2); }
  function scaleSteps() {
    const top = screenScale();
    return [top, ...paceSteps.filter(s => s < top - 1e-6)];
  }
  page.pixelScale = () => {
    if (pace.fixed) return pace.fixed;
    const steps = scaleSteps();
    return steps[Math.min(pace.lowered, steps.length - 1)];
  };
  function bufferFor(css, scale) {
    const s = Math.min(scale, 4096 / Math.max(css[0], css[1], 1));
    return [Math.floor(css[0] * s + 0.5), Math.floor(css[1] * s + 0.5)];
  }
  // The picture's size in CSS px now: a fixed size as chosen; the screen or the window as its
  // box holds it.
  function pictureCss() {
    const entry = page.entry;
    if (!entry) return null;
    if (!entry.follows) return entry.drawing;
    const box = stage.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return entry.drawing;
    return drawingSizeFor(Math.floor(box.width), Math.floor(box.height), true);
  }
  page.wantedBuffer = () => {
    if (!pace.dirty || page.state !== 'playing') return null;
    pace.dirty = false;
    const css = pictureCss();
    if (!css) return null;
    const size = bufferFor(css, page.pixelScale());
    if (size[0] === canvas.width && size[1] === canvas.height) return null;
    console.log(`vorn: drawing ${size[0]}x${size[1]} for a picture of ${css[0]}x${css[1]} CSS px ` +
                `(${page.pixelScale()} a CSS px)`);
    return size;
  };
  function refit() {
    pace.dirty = true;
    placeNotice();
  }
  window.addEventListener('resize', refit);
  new ResizeObserver(refit).observe(stage);
  // A change of screen: the query for the ratio in force stops matching.
  (function followRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { refit(); followRatio(); }, { once: true });
  })();
  function restartPace() {
    pace.frames = [];
    pace.lastFrameAt = 0;
  }
  function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
  }
  function stepPace(now) {
    if (pace.fixed || page.state !== 'playing' || page.firstFrameMs < 0 || !page.instance) return;
    if (document.hidden || page.instance._vornWebPaused()) {
      restartPace();
      return;
    }
    const last = pace.lastFrameAt;
    pace.lastFrameAt = now;
    if (!last) return;
    pace.frames.push([now, now - last]);
    const since = at => pace.frames.filter(f => f[0] >= now - at).map(f => f[1]);
    const span = now - pace.frames[0][0] + pace.frames[0][1];
    // Only what a rise waits for is kept.
    while (pace.frames.length > 12 && now - pace.frames[1][0] >= pace.riseWaitMs) pace.frames.shift();
    const steps = scaleSteps();
    const at = Math.min(pace.lowered, steps.length - 1);
    const recent = since(2000);
    const css = pictureCss() || [0, 0];
    const lower = at + 1 < steps.length && bufferFor(css, steps[at + 1]).every((v, i) => v >= smallestPicture[i] - 1);
    if (lower && span >= 2000 && recent.length >= 8 && median(recent) > 1.5 * pace.refreshMs) {
      pace.lowered = at + 1;
      if (now - pace.raisedAt < 10000) pace.riseWaitMs = Math.min(2 * pace.riseWaitMs, 120000);
      changePace('Lowered the resolution to keep up', 'frames fall behind the display');
    } else if (at > 0 && span >= pace.riseWaitMs && pace.frames.length >= 12 &&
               median(since(pace.riseWaitMs)) <= 1.2 * pace.refreshMs) {
      pace.lowered = at - 1;
      pace.raisedAt = now;
      changePace('Raised the resolution again', 'frames keep up with the display');
    }
  }
  function changePace(text, why) {
    pace.changes++;
    restartPace();
    refit();
    const size = bufferFor(pictureCss(), page.pixelScale());
    console.log(`vorn: pixel ratio ${page.pixelScale()}: ${why}`);
    showNotice(`${text} (${size[0]} x ${size[1]})`);
  }
  // The display's refresh interval, from animation frames while no program runs.
  (function measureRefresh() {
    const intervals = [];
    let last = 0;
    const tick = now => {
      if (!pace.measured) return;
      // (an early program's loading steps hold the frames back as a slow display would)
      if (page.instance || page.state === 'playing' || page.state === 'loading' ||
          (page.early && !page.early.precalcDone)) {
        last = 0;
      } else {
        if (last && now - last < 200) intervals.push(now - last);
        if (intervals.length > 30) intervals.shift();
        if (intervals.length >= 10) pace.refreshMs = median(intervals);
        last = now;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  })();

  // Leaving full screen by the browser's own means (Escape, a phone's back gesture) closes the
  // display, as closing the window does on the desktop; the Window control keeps playing.
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement || !page.fullscreen) return;
    page.fullscreen = false;
    if (page.leavingOnPurpose) {
      page.leavingOnPurpose = false;
      return;
    }
    page.fullscreenChosen = false;
    layoutStage();
    if (page.instance && page.state === 'playing') page.instance._vornWebClose();
    else if (page.lost) page.lost.restore(false);
  });

  // A lost context, told by the browser's event or by the program, which finds it at its next
  // swap and ends the run (whichever comes first; the program's word may come before the event).
  page.displayLost = () => {
    if (page.state === 'rendering') {
      showError('The graphics device was reset while the page was drawing: reload the page to ' +
                'draw again.');
      return;
    }
    if (page.state !== 'playing' || !page.instance || page.lost) return;
    let restore;
    const restored = new Promise(resolve => { restore = resolve; });
    page.lost = { seconds: page.songSeconds(), restore, restored };
    hideControls();
    canvas.style.visibility = 'hidden';  // a lost canvas shows the browser's own blank
    console.warn('VORN: ' + lostText);
    $('lost-text').textContent = lostText;
    $('lost').hidden = false;
    canvas.addEventListener('webglcontextrestored', () => restore(true), { once: true });
  };
  function onContextLost(event) {
    // The browser gives a context back only to a page that says it wants it.
    event.preventDefault();
    page.displayLost();
  }
  $('lost-restore').addEventListener('click', () => { if (page.lost) page.lost.restore(true); });

  // A canvas keeps the first WebGL context made on it, attributes and all: each display gets
  // a canvas of its own, so that the multisampled one that replaces the first really is.
  function newCanvas() {
    const fresh = document.createElement('canvas');
    fresh.id = 'canvas';
    fresh.tabIndex = -1;
    fresh.addEventListener('webglcontextlost', onContextLost);
    canvas.replaceWith(fresh);
    canvas = fresh;
  }
  page.showDisplay = (width, height, fullscreen, hidden) => {
    newCanvas();
    showStage(width, height, hidden);
  };
  function showStage(width, height, hidden) {
    stage.classList.toggle('offscreen', hidden);
    if (hidden) {
      stage.style.width = width + 'px';
      stage.style.height = height + 'px';
    } else {
      layoutStage();
    }
    $('loading').hidden = true;
    stage.hidden = false;
    if (!hidden) canvas.focus();
    refit();
    restartPace();
  }
  // The program's precalc and warm-up are over: its next frame is the start-up's black one.
  page.precalcDone = () => { page.precalcOver = true; };
  page.showCursor = showIt => { canvas.style.cursor = showIt ? '' : 'none'; };
  page.frameShown = () => {
    page.framesShown++;
    if (page.state !== 'playing') return;
    stepPace(performance.now());
    const sinceRun = performance.now() - page.runClickedAt;
    if (page.firstSwapMs < 0) {
      page.firstSwapMs = sinceRun;
      console.log(`vorn: first picture ${Math.round(sinceRun)} ms after Run`);
    }
    if (page.blackFrameMs < 0 && page.precalcOver) {
      page.blackFrameMs = sinceRun;
      console.log(`vorn: black frame ${Math.round(sinceRun)} ms after Run`);
    }
    if (page.firstFrameMs < 0 && audio.timer) {
      page.firstFrameMs = sinceRun;
      console.log(`vorn: first frame ${Math.round(sinceRun)} ms after Run`);
      if (!$('notice').hidden) noticeTimer = setTimeout(hideNotice, noticeShownMs);
    }
  };
  // The program's message boxes; their text is on its stderr (the console) already.
  page.message = (error, text) => {
    if (error) showError(text, true);
  };
  page.songSeconds = () => (page.instance ? page.instance._vornWebSongSeconds() : -1);

  stage.addEventListener('click', event => {
    if (event.target.closest('#controls, #lost')) return;
    if (controlsShown()) hideControls();
    else showControls();
  });
  $('control-pause').addEventListener('click', () => {
    if (!page.instance) return;
    const paused = page.instance._vornWebPaused();
    page.instance._vornWebPause();
    showControls();
    // The program takes the key at its next turn: the label says what it is about to do.
    $('control-pause').textContent = paused ? 'Pause' : 'Resume';
  });
  $('control-fullscreen').addEventListener('click', async () => {
    if (page.fullscreen) {
      page.leavingOnPurpose = true;
      page.fullscreenChosen = false;
      layoutStage();
      document.exitFullscreen().catch(() => {});
    } else {
      await enterFullscreen();
    }
    showControls();
  });
  $('control-leave').addEventListener('click', () => {
    hideControls();
    if (page.instance) page.instance._vornWebLeave();
  });

  // ---- one run of the program ------------------------------------------------------------------
  function lastErrorLine(lines) {
    for (let i = lines.length - 1; i >= 0; i--)
      if (/^VORN: /.test(lines[i])) return lines[i].slice(6);
    for (let i = lines.length - 1; i >= 0; i--)
      if (/^vorn: /.test(lines[i])) return lines[i].slice(6);
    return null;
  }

  // One run of the program with `args`: { exited: a promise of its exit status, ... }.
  // An early run (the early start below) is started while the dialog shows and waits, after its
  // precalc and warm-up, for the viewer's Run (startPlaying): until then its console lines are
  // held back, its display is not shown, an error of its own ends it quietly (Run then starts
  // the program afresh, which tells the error), and the page's figure follows its loading steps.
  function startRun(args, early) {
    const run = { args, early, started: !early, abandoned: false, failed: false, status: null,
                  output: [], errors: [], instance: null, display: null, precalcDone: false,
                  wake: null, choices: 0 };
    let finish;
    run.exited = new Promise(resolve => {
      let finished = false;
      finish = status => {
        if (finished || run.abandoned) return;
        finished = true;
        run.status = status;
        if (!run.started) {
          run.failed = true;
          if (page.early === run) setPrepared(1);  // nothing more to prepare: Run starts afresh
        } else {
          page.exitStatus = status;
          audio.close();
        }
        resolve(status);
      };
    });
    const module = {
      // A copy: newer emscripten puts the program's name in front of the array it is given,
      // and a run that goes on after a lost context passes the same choices again.
      arguments: args.slice(),
      canvas,
      vornPage: early ? earlyPage(run) : page,
      print: line => { run.output.push(line); if (run.started) console.log(line); },
      printErr: line => { run.errors.push(line); if (run.started) console.error(line); },
      // The module compiled while the page loaded, instantiated afresh for this run.
      instantiateWasm: (imports, receive) => {
        data.program.then(compiled => WebAssembly.instantiate(compiled, imports)
          .then(instance => receive(instance, compiled))).catch(error => {
            if (run.started) showError(`VORN could not start: ${error && error.message ? error.message : error}`);
            finish(-1);
          });
        return {};
      },
      preRun: [m => {
        const fs = m.FS || module.FS;
        // ?debugclock: every song-clock reading and seek on the console, as VORN_DEBUG_CLOCK=1
        // prints them on the desktop.
        if (params.has('debugclock')) m.ENV.VORN_DEBUG_CLOCK = '1';
        // ?readback: the timedemo's split waits for the drawing (capture/timedemo.cpp).
        if (params.has('readback')) m.ENV.VORN_TIMEDEMO_READBACK = '1';
        fs.mkdir('/data');
        for (const [name, bytes] of data.files) if (bytes) fs.writeFile('/data/' + name, bytes);
      }],
      onExit: status => {
        if (run.started && status !== 0 && page.errorShown === null && !page.lost) {
          const line = lastErrorLine(run.errors);
          showError(line || `VORN stopped with status ${status}.`, line !== null);
        }
        finish(status);
      },
      onAbort: what => {
        if (run.started) {
          const line = lastErrorLine(run.errors);
          showError(line || `VORN stopped: ${what}`, line !== null);
        }
        finish(-1);
      },
    };
    run.module = module;
    if (!early) {
      page.output = run.output;
      page.exitStatus = null;
    }
    createVorn(module).then(instance => {
      run.instance = instance;
      if (run.started && !run.abandoned) page.instance = instance;
    }, error => {
      if (run.started) showError(`VORN could not start: ${error && error.message ? error.message : error}`);
      finish(-1);
    });
    return run;
  }

  // ---- the early start -------------------------------------------------------------------------
  // The precalc (textures, meshes, the GL programs) and the warm-up take seconds, more than the
  // download on a fast line: the page starts the program for them as soon as its data is in,
  // while the dialog shows, with the dialog's choices, and Run then only shows the display,
  // its black frame and the two-second pause. The program yields between its loading steps, as
  // it always does, so the dialog keeps taking input. Run's choices that need no other precalc
  // go to the program when it starts to play: Loop and Fewer flashes (platformAwaitPlay), the
  // size (the display's buffer follows the picture, and the program makes its render targets
  // again for it). FSAA is the WebGL context's own: a change abandons the early program and
  // starts another. A program abandoned is never woken again (platform/web/video.cpp) and its
  // context is let go at once.
  //
  // What the program asks of the page goes through the run's own face of it: until Run, its
  // display stays off the screen, its frames count as loading steps and an error is its own.
  function earlyPage(run) {
    const face = Object.create(page);
    face.holdsRun = true;
    face.awaitRun = wake => {
      run.wake = wake;
      if (run.started) Promise.resolve().then(() => wake(run.choices));
    };
    face.precalcDone = () => {
      run.precalcDone = true;
      if (page.early === run) setPrepared(1);
      if (run.started) page.precalcDone();
    };
    face.showDisplay = (width, height, fullscreen, hidden) => {
      newCanvas();
      run.canvas = canvas;
      if (run.started) showStage(width, height, hidden);
      else run.display = [width, height, fullscreen, hidden];
    };
    face.frameShown = () => {
      if (run.started) {
        page.frameShown();
        return;
      }
      const program = run.instance || run.module;
      if (page.early === run && program._vornWebLoadingSteps)
        setPrepared(Math.min(program._vornWebLoadingSteps() / program._vornWebLoadingStepsInAll(), 0.99));
    };
    face.message = (error, text) => { if (run.started) page.message(error, text); };
    face.displayLost = () => {
      if (run.started) page.displayLost();
      else run.failed = true;  // Run starts afresh on a new context
    };
    return face;
  }
  // Starts the early program for the dialog's choices, unless the one running has them.
  function startEarly() {
    if (page.state !== 'dialog' || !data.ready || isRequest()) return;
    const fsaa = $('fsaa').checked;
    if (page.early && page.early.fsaa === fsaa && !page.early.failed) return;
    abandonEarly();
    // The browser cannot antialias: Run shows the program's own text for it.
    if (fsaa && !page.antialias) {
      setPrepared(1);
      return;
    }
    setPrepared(0);
    const run = startRun(choiceArgs(sizes[Number($('size').value)]), true);
    run.fsaa = fsaa;
    page.early = run;
    page.earlyStarts++;
  }
  function abandonEarly() {
    const run = page.early;
    if (!run) return;
    page.early = null;
    run.abandoned = true;
    run.module.vornAbandoned = true;
    if (run.canvas) {
      const gl = run.canvas.getContext('webgl');
      const lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
  }
  // Run hands the early program the viewer's choices: from here on it is the page's run.
  function startPlaying(run, choices) {
    run.started = true;
    run.choices = choices;
    page.output = run.output;
    page.exitStatus = null;
    for (const line of run.output) console.log(line);
    for (const line of run.errors) console.error(line);
    if (run.instance) page.instance = run.instance;
    if (run.display) showStage(run.display[0], run.display[1], run.display[3]);
    if (run.precalcDone) page.precalcDone();
    if (run.wake) Promise.resolve().then(() => run.wake(choices));
  }

  // ---- the setup dialog ------------------------------------------------------------------------
  // The sizes. With Fullscreen ticked: the screen itself, then the common sizes below it (drawn
  // at that size and scaled up to the screen, for a slow machine). In a window: the page's
  // window, then the common sizes that fit in it. Every one is shown undistorted; the program's
  // display (page.modes) is the 16:9 picture each one holds.
  let sizes = [];
  const commonSizes = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 800], [1366, 768],
                       [1600, 900], [1920, 1080]];
  function fillSizes(keep) {
    const fullscreenTicked = $('fullscreen').checked;
    const select = $('size');
    const before = keep && sizes[Number(select.value)];
    const list = [];
    const add = (width, height, label, follows) => {
      if (list.some(s => s.width === width && s.height === height)) return;
      list.push({ width, height, label, follows, drawing: drawingSizeFor(width, height, follows) });
    };
    const whole = fullscreenTicked ? [screen.width, screen.height]
                                   : [Math.floor(innerWidth), Math.floor(innerHeight)];
    add(whole[0], whole[1], `${fullscreenTicked ? 'Screen' : 'Window'}: ${whole[0]} x ${whole[1]}`, true);
    for (const [w, h] of commonSizes)
      if (w <= whole[0] && h <= whole[1]) add(w, h, `${w} x ${h}`, false);
    sizes = list;
    page.modes = sizes.map(s => s.drawing);
    select.textContent = '';
    sizes.forEach((s, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = s.label;
      select.appendChild(option);
    });
    // The whole screen (or window) is preselected; a choice of a fixed size survives a refill
    // while it still fits.
    const kept = before && !before.follows
      ? sizes.findIndex(s => s.width === before.width && s.height === before.height) : -1;
    select.value = String(kept >= 0 ? kept : 0);
    showAspect();
  }
  // The aspect: a page's pixels are square, so the picture keeps its shape whatever the choice;
  // the list shows the entry nearest the shape of the screen the picture is shown in, and cannot
  // be changed. A phone or tablet is watched held sideways, and the picture that follows its
  // screen is drawn for that position (drawingSizeFor): an upright phone's screen shows as the
  // shape it has turned, not as the least wide entry.
  function showAspect() {
    const s = sizes[Number($('size').value)];
    if (!s) return;
    const shapes = [['4:3', 4 / 3], ['16:10', 1.6], ['16:9', 16 / 9]];
    const turned = s.follows && deviceTurns && s.height > s.width;
    const ratio = Math.log(turned ? s.height / s.width : s.width / s.height);
    let best = shapes[0];
    for (const shape of shapes)
      if (Math.abs(Math.log(shape[1]) - ratio) < Math.abs(Math.log(best[1]) - ratio)) best = shape;
    $('aspect').value = best[0];
  }
  $('size').addEventListener('change', showAspect);
  $('fullscreen').addEventListener('change', () => fillSizes(true));
  $('fsaa').addEventListener('change', startEarly);
  // The window's size is the first entry: it follows the window while the dialog shows.
  window.addEventListener('resize', () => { if (page.state === 'dialog') fillSizes(true); });

  function showSetup(ended) {
    page.state = 'dialog';
    fillSizes(true);
    $('ended-note').hidden = !ended;
    $('run').textContent = ended ? 'Play again' : 'Run';
    show('setup');
    setProgress(data.total ? data.received / data.total : 0);
    $('run').focus();
    startEarly();
  }

  $('choices').addEventListener('submit', event => {
    event.preventDefault();
    play();
  });
  $('exit').addEventListener('click', () => {
    abandonEarly();
    page.state = 'closed';
    show('closed');
    window.close();  // closes only a window a script opened; the note stays otherwise
  });

  // The program's command line for the dialog's choices and a size of its list.
  function choiceArgs(entry) {
    const [width, height] = entry.drawing;
    // The program's display is a window holding the picture alone: 16:9, square pixels.
    const args = ['--no-dialog', '--windowed', '--mode', `${width}x${height}`, '--aspect', '16:9'];
    if ($('loop').checked) args.push('--loop');
    if ($('gentle').checked) args.push('--gentle');
    // The box decides outright, as the desktop dialog's does: ticked where the browser cannot
    // antialias, the program says so in its error box.
    args.push($('fsaa').checked ? '--fsaa' : '--no-fsaa');
    return args;
  }

  async function play() {
    if (page.state !== 'dialog') return;
    const entry = sizes[Number($('size').value)];
    const args = choiceArgs(entry);
    // The early program plays if it was started for this FSAA and has not failed; the other
    // choices go to it as it starts to play (the values of platformAwaitPlay's choices).
    let early = page.early;
    page.early = null;
    if (early && (early.failed || early.fsaa !== $('fsaa').checked)) {
      page.early = early;
      abandonEarly();
      early = null;
    }
    const choices = ($('loop').checked ? 1 : 0) | ($('gentle').checked ? 2 : 0);
    // Within the click: sound and full screen are granted to a viewer's click only.
    page.runClickedAt = performance.now();
    page.firstSwapMs = page.blackFrameMs = page.firstFrameMs = -1;
    page.precalcOver = false;
    page.state = 'loading';
    page.entry = entry;
    // A new viewer's run starts at the screen's own ratio.
    pace.lowered = 0;
    pace.riseWaitMs = 6000;
    pace.raisedAt = -Infinity;
    restartPace();
    audio.prepare();
    show('stage');
    layoutStage();
    if ($('fullscreen').checked) await enterFullscreen();
    if (!data.ready) {
      $('loading').hidden = false;
      try {
        await data.done;
      } catch (e) {
        audio.release();
        showError(e.message);
        return;
      }
    }
    let status = 0;
    let start = null;
    for (;;) {
      page.state = 'playing';
      let run = early;
      early = null;
      if (run) startPlaying(run, choices);
      else run = startRun(start === null ? args : [...args, '--start', start], false);
      status = await run.exited;
      page.instance = null;
      if (!page.lost) break;
      // A lost context: the run ended; the next one goes on from the same song position once
      // the browser gives a context back (or the viewer asks for it).
      page.state = 'lost';
      const goOn = await page.lost.restored;
      const seconds = page.lost.seconds;
      page.lost = null;
      $('lost').hidden = true;
      if (!goOn) break;
      page.restores++;
      start = seconds >= 0 ? seconds.toFixed(3) : null;
      console.log(`vorn: the picture is back; going on from ${seconds >= 0 ? seconds.toFixed(3) + ' s' : 'the start'}`);
    }
    hideControls();
    hideNotice();
    audio.release();
    leaveFullscreen();
    page.entry = null;
    stage.classList.remove('cover');
    if (status === 0 && page.errorShown === null) showSetup(true);
  }

  // ---- requests by address ---------------------------------------------------------------------
  async function renderFrame() {
    const t = params.get('frame');
    const size = params.get('size') || '1280x720';
    const args = ['--frame', t, '--out', '/frame.png', '--size', size];
    if (params.get('aspect')) args.push('--aspect', params.get('aspect'));
    page.state = 'rendering';
    show('stage');
    const status = await startRun(args, false).exited;
    if (status !== 0 || page.errorShown !== null) return;
    const png = page.instance.FS.readFile('/frame.png');
    const url = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    $('frame-image').src = url;
    const save = $('frame-save');
    save.href = url;
    save.download = `vorn-frame-${t}-${size}.png`;
    page.framePng = png;
    page.state = 'frame';
    show('frame');
    console.log(`vorn: frame ${t} at ${size} ready`);
  }

  async function runTimedemo() {
    const args = ['--timedemo'];
    for (const name of ['size', 'fps', 'start', 'duration'])
      if (params.get(name)) args.push('--' + name, params.get(name));
    page.state = 'rendering';
    $('output').textContent = 'Timedemo running…';
    show('stage+report');
    const status = await startRun(args, false).exited;
    if (status !== 0) return;
    $('output').textContent = page.output.join('\n');
    page.state = 'report';
    show('report');
    console.log('vorn: timedemo done');
  }

  // ---- start -----------------------------------------------------------------------------------
  if (startupProblem) {
    showError(startupProblem);
    return;
  }
  data.done = download().then(() => {
    data.ready = true;
    startEarly();
  });
  data.done.then(() => keepForOffline(isRequest()), () => {});
  if (isRequest()) {
    setPrepared(1);  // a request's program starts with its data
    data.done.then(() => (params.has('frame') ? renderFrame() : runTimedemo()),
                   error => showError(error.message));
  } else {
    showSetup(false);
    data.done.catch(error => showError(error.message));
  }
})();
