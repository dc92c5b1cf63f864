// The page around the program: the setup dialog's controls, the data download, one instance of
// the program per run (vorn.js / vorn.wasm, built with emscripten), the sound's AudioContext,
// the error box, and the two requests by address:
//   index.html?frame=T&size=WxH[&aspect=A]   one frame, as `vorn --frame T` renders it
//   index.html?timedemo[&size=WxH][&fps=N]   the timedemo; its figures on the page and console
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

  // ---- the page's state, shared with the program and the tests -------------------------------
  const page = {
    state: 'starting',   // starting, dialog, loading, playing, rendering (?frame, ?timedemo),
                         // frame (shown), report (the timedemo's), error, closed
    modes: [],           // [width, height] of each size the dialog offers (the display's modes)
    errorShown: null,    // the text in the error box
    runClickedAt: 0,     // performance.now() of the last Run
    firstFrameMs: -1,    // Run to the first frame of the production, in ms
    antialias: false,    // WebGL gives a 4-sample antialiased context
    framesShown: 0,      // swaps so far (the loading bar's included)
    instance: null,      // the program's module while it runs
    output: [],          // the program's stdout lines of this run
    exitStatus: null,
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

  // ---- data -----------------------------------------------------------------------------------
  // data/files.txt (written by scripts/build-web) lists "NAME SIZE" a line. A file the server
  // does not have is left out of the program's file system, so the program reports it missing
  // exactly as the desktop program does.
  const data = { files: new Map(), total: 0, received: 0, done: null };
  function setProgress(fraction) {
    $('loading-bar').value = fraction;
    if (page.state === 'dialog')
      $('status').textContent = fraction < 1 ? `Loading the data: ${Math.floor(fraction * 100)}%` : '';
  }
  async function fetchFile(name, size) {
    const response = await fetch('data/' + name);
    if (response.status === 404) return null;
    if (!response.ok) throw new Error(`data/${name}: the server answered ${response.status} ${response.statusText}`);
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
  async function download() {
    const response = await fetch('data/files.txt');
    if (!response.ok) throw new Error(`data/files.txt: the server answered ${response.status} ${response.statusText}`);
    const list = (await response.text()).split('\n').map(l => l.trim()).filter(Boolean)
      .map(l => { const [name, size] = l.split(/\s+/); return { name, size: Number(size) || 0 }; });
    data.total = list.reduce((sum, f) => sum + f.size, 0);
    // A few at a time: the song is most of the bytes, the pictures come alongside it.
    const queue = list.slice();
    async function worker() {
      while (queue.length) {
        const f = queue.shift();
        data.files.set(f.name, await fetchFile(f.name, f.size));
      }
    }
    await Promise.all([worker(), worker(), worker(), worker()]);
    setProgress(1);
  }

  // ---- sound -----------------------------------------------------------------------------------
  // The AudioContext is made by Run's click (browsers start sound from a click only) and closed
  // when the program stops its output. Buffers are queued back to back on its timeline.
  const audio = {
    context: null,
    sources: new Set(),
    end: 0,
    timer: 0,
    prepare() {
      if (this.context && this.context.state !== 'closed') return;
      try {
        this.context = new AudioContext({ sampleRate: 44100 });
      } catch (e) {
        try { this.context = new AudioContext(); } catch (e2) { this.context = null; }
      }
      if (this.context) this.context.resume().catch(() => {});
    },
    open(rate) {
      if (!this.context || this.context.state === 'closed') return false;
      this.end = 0;
      return true;
    },
    queued() { return this.end - this.context.currentTime; },
    queue(samples, frames) {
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
      source.start(start);
      source.startsAt = start;
      this.end = start + frames / 44100;
      this.sources.add(source);
      source.onended = () => this.sources.delete(source);
    },
    discard() {
      const now = this.context.currentTime;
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
    close() {
      clearInterval(this.timer);
      this.timer = 0;
      for (const s of this.sources) {
        s.onended = null;
        try { s.stop(); } catch (e) { /* never started */ }
        s.disconnect();
      }
      this.sources.clear();
      if (this.context && this.context.state !== 'closed') this.context.close().catch(() => {});
    },
  };
  page.audio = audio;

  // ---- the display -----------------------------------------------------------------------------
  const stage = $('stage');
  let canvas = $('canvas');
  function leaveFullscreen() {
    stage.classList.remove('fullscreen');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  page.showDisplay = (width, height, fullscreen, hidden) => {
    // A canvas keeps the first WebGL context made on it, attributes and all: each display gets
    // a canvas of its own, so that the multisampled one that replaces the first really is.
    const fresh = document.createElement('canvas');
    fresh.id = 'canvas';
    fresh.tabIndex = -1;
    canvas.replaceWith(fresh);
    canvas = fresh;
    stage.classList.toggle('offscreen', hidden);
    stage.classList.toggle('fullscreen', fullscreen);
    // Full screen itself was asked for by Run's click (the Fullscreen API needs one).
    if (!fullscreen) {
      if (!hidden) leaveFullscreen();
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
    } else {
      canvas.style.width = canvas.style.height = '';
    }
    $('loading').hidden = true;
    stage.hidden = false;
    if (!hidden) canvas.focus();
  };
  page.showCursor = showIt => { canvas.style.cursor = showIt ? '' : 'none'; };
  page.frameShown = () => {
    page.framesShown++;
    if (page.firstFrameMs < 0 && page.state === 'playing' && audio.timer) {
      page.firstFrameMs = performance.now() - page.runClickedAt;
      console.log(`vorn: first frame ${Math.round(page.firstFrameMs)} ms after Run`);
    }
  };
  // The program's message boxes; their text is on its stderr (the console) already.
  page.message = (error, text) => {
    if (error) showError(text, true);
  };
  page.songSeconds = () => (page.instance ? page.instance._vornWebSongSeconds() : -1);

  // ---- one run of the program ------------------------------------------------------------------
  let programLoaded = null;
  function loadProgram() {
    if (!programLoaded) {
      programLoaded = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'vorn.js';
        script.onload = () => resolve();
        script.onerror = () => reject(new Error('vorn.js could not be loaded from the server'));
        document.body.appendChild(script);
      });
    }
    return programLoaded;
  }

  function lastErrorLine(lines) {
    for (let i = lines.length - 1; i >= 0; i--)
      if (/^VORN: /.test(lines[i])) return lines[i].slice(6);
    for (let i = lines.length - 1; i >= 0; i--)
      if (/^vorn: /.test(lines[i])) return lines[i].slice(6);
    return null;
  }

  // Runs the program with `args`; resolves with its exit status once it has ended.
  async function runProgram(args) {
    await loadProgram();
    page.output = [];
    const errors = [];
    page.exitStatus = null;
    return new Promise((resolve) => {
      let finished = false;
      const finish = status => {
        if (finished) return;
        finished = true;
        page.exitStatus = status;
        audio.close();
        resolve(status);
      };
      const module = {
        arguments: args,
        canvas,
        vornPage: page,
        print: line => { page.output.push(line); console.log(line); },
        printErr: line => { errors.push(line); console.error(line); },
        preRun: [m => {
          const fs = m.FS || module.FS;
          // ?debugclock: every song-clock reading and seek on the console, as VORN_DEBUG_CLOCK=1
          // prints them on the desktop.
          if (params.has('debugclock')) m.ENV.VORN_DEBUG_CLOCK = '1';
          fs.mkdir('/data');
          for (const [name, bytes] of data.files) if (bytes) fs.writeFile('/data/' + name, bytes);
        }],
        onExit: status => {
          if (status !== 0 && page.errorShown === null) {
            const line = lastErrorLine(errors);
            showError(line || `VORN stopped with status ${status}.`, line !== null);
          }
          finish(status);
        },
        onAbort: what => {
          const line = lastErrorLine(errors);
          showError(line || `VORN stopped: ${what}`, line !== null);
          finish(-1);
        },
      };
      createVorn(module).then(instance => { page.instance = instance; }, error => {
        showError(`VORN could not start: ${error && error.message ? error.message : error}`);
        finish(-1);
      });
    });
  }

  // ---- the setup dialog ------------------------------------------------------------------------
  // The sizes: the page's window, and the common sizes that fit the screen. They are also the
  // display modes the program lists, so a full-screen choice is checked as on the desktop.
  function fillSizes() {
    const sizes = [];
    const add = (w, h, label) => {
      if (!sizes.some(s => s.w === w && s.h === h)) sizes.push({ w, h, label });
    };
    const common = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 800], [1366, 768],
                    [1600, 900], [1920, 1080]];
    const windowW = Math.max(320, Math.floor(innerWidth)), windowH = Math.max(240, Math.floor(innerHeight));
    add(windowW, windowH, `Window: ${windowW} x ${windowH}`);
    for (const [w, h] of common)
      if (w <= screen.width && h <= screen.height) add(w, h, `${w} x ${h}`);
    page.modes = sizes.map(s => [s.w, s.h]);
    const select = $('size');
    select.textContent = '';
    sizes.forEach((s, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = s.label;
      select.appendChild(option);
    });
    // The desktop dialog preselects 640 x 480.
    const preselected = sizes.findIndex(s => s.w === 640 && s.h === 480);
    select.value = String(preselected >= 0 ? preselected : 0);
  }

  function showSetup(ended) {
    page.state = 'dialog';
    fillSizes();
    $('ended-note').hidden = !ended;
    $('run').textContent = ended ? 'Play again' : 'Run';
    show('setup');
    setProgress(data.total ? data.received / data.total : 0);
    $('run').focus();
  }

  $('choices').addEventListener('submit', event => {
    event.preventDefault();
    play();
  });
  $('exit').addEventListener('click', () => {
    page.state = 'closed';
    show('closed');
    window.close();  // closes only a window a script opened; the note stays otherwise
  });

  async function play() {
    if (page.state !== 'dialog') return;
    const mode = page.modes[Number($('size').value)];
    const fullscreen = $('fullscreen').checked;
    const args = ['--no-dialog', '--mode', `${mode[0]}x${mode[1]}`, '--aspect', $('aspect').value];
    if (!fullscreen) args.push('--windowed');
    if ($('loop').checked) args.push('--loop');
    // The box decides outright, as the desktop dialog's does: ticked where the browser cannot
    // antialias, the program says so in its error box.
    args.push($('fsaa').checked ? '--fsaa' : '--no-fsaa');
    // Within the click: sound and full screen are granted to a viewer's click only.
    page.runClickedAt = performance.now();
    page.firstFrameMs = -1;
    page.state = 'loading';
    audio.prepare();
    show('stage');
    canvas.style.width = mode[0] + 'px';
    canvas.style.height = mode[1] + 'px';
    if (fullscreen) {
      stage.classList.add('fullscreen');
      try {
        await stage.requestFullscreen();
      } catch (e) {
        console.warn('VORN: full screen refused by the browser (' + e.message + '); playing in the page');
      }
    }
    if (!data.ready) {
      $('loading').hidden = false;
      try {
        await data.done;
      } catch (e) {
        showError(e.message);
        return;
      }
    }
    page.state = 'playing';
    const status = await runProgram(args);
    page.instance = null;
    leaveFullscreen();
    if (status === 0) showSetup(true);
  }

  // ---- requests by address ---------------------------------------------------------------------
  async function renderFrame() {
    const t = params.get('frame');
    const size = params.get('size') || '1280x720';
    const args = ['--frame', t, '--out', '/frame.png', '--size', size];
    if (params.get('aspect')) args.push('--aspect', params.get('aspect'));
    page.state = 'rendering';
    show('stage');
    const status = await runProgram(args);
    if (status !== 0) return;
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
    const status = await runProgram(args);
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
  data.done = download().then(() => { data.ready = true; });
  if (isRequest()) {
    data.done.then(() => (params.has('frame') ? renderFrame() : runTimedemo()),
                   error => showError(error.message));
  } else {
    showSetup(false);
    data.done.catch(error => showError(error.message));
  }
})();
