// page.js - the page around the program: the screens on a canvas, keys from
// the keyboard, the pads and drags on the screen, the step driver, replays of
// key scripts (files, dropped files, links), the files the page saves, and
// the small interface window.roomview that tests and curious people use.
//
// The program runs as steps (web_main.cpp): in the frame loop the driver
// runs frames for a few milliseconds, then gives the browser its turn (input,
// drawing) and goes on at once; at a key wait it makes one key test whenever
// keys were typed. A replay is paced instead: its frames are run as the
// clock reaches them, at its rate. A hidden tab runs nothing.
(function () {
  'use strict';
  // The threaded page's workers load this file too: the page is the main thread's.
  if (typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD) return;

  const PHASE_HELP = 0, PHASE_FRAMES = 1, PHASE_REPORT = 2, PHASE_ENDED = 3;
  const MODE_GRAPHICS = 0x13;
  const SLICE_MS = 8;                  // frames in a row before the browser's turn
  const CURSOR_FIRST_LINE = 13, CURSOR_LINES = 2;  // scan lines of the underline
  const REPEAT_DELAY_MS = 400, REPEAT_EVERY_MS = 50;  // a held on-screen button
  const REPLAY_RATE = 70, REPLAY_RATE_MIN = 70 / 64, REPLAY_RATE_MAX = 70 * 64;
  const DRAG_STEP_PX = 6;              // finger travel, in CSS px, for one turn key
  const TAP_SLOP_PX = 10;              // a touch that moves less is a tap
  const RATE_EVERY_MS = 1000;          // the status's frame rate is counted over this
  const STATUS_EVERY_MS = 250;         // the frame number's update on the status line
  const LINK_PREFIX = '#keys=';

  // PC scan codes of the keys without a character.
  const SCAN_CODES = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Clear: 76,
    Insert: 82, Delete: 83, Home: 71, End: 79, PageUp: 73, PageDown: 81,
  };
  const SCAN_F1 = 59;

  const $ = (id) => document.getElementById(id);
  const screenBox = $('screen'), textCanvas = $('text'), pictureCanvas = $('picture');
  const view = $('view'), statusLine = $('status');
  const textContext = textCanvas.getContext('2d', {alpha: false});
  const pictureContext = pictureCanvas.getContext('2d', {alpha: false});
  const viewContext = view.getContext('2d', {alpha: false});
  // Sizes from the program, once it has loaded.
  let PICTURE_W, PICTURE_H, PICTURE_BYTES, TEXT_W, TEXT_H, CELL_W, CELL_H, COLUMNS, ROWS;
  let textImage, pictureImage, picturePixels;

  let phase = PHASE_ENDED;
  let scheduled = false;
  let shownFrames = -1, shownTextChanges = -1, shownMode = -1, shownCursor = null;
  let paletteWords = null, cursorStyle = '', cp437Of = null;
  let plans = null;                    // how each screen fills the view, by layout()
  let drawnSource = null;
  const fileNumbers = {png: 1, png43: 1, keys: 1, webm: 1};
  let notice = '', noticeUntil = 0;    // a passing message on the status line
  let previousScript = '';             // the last run's keys, once a new one starts

  // --- the driver ---------------------------------------------------------

  const channel = new MessageChannel();
  channel.port1.onmessage = () => { scheduled = false; run(); };

  function schedule() {
    if (scheduled || held) return;
    scheduled = true;
    if (replay && !replay.paused && phase === PHASE_FRAMES) requestAnimationFrame(() => { scheduled = false; run(); });
    else channel.port2.postMessage(0);
  }

  function run() {
    if (held) return;
    const start = performance.now(), before = phase;
    do {
      if (replay && phase === PHASE_FRAMES && !replayMayStep()) break;
      typeDragKey();
      phase = Module._rv_web_step();
      countFrameRate();
      if (replay && !Module._rv_web_replaying()) endReplay(phase === PHASE_FRAMES ? 'live' : '');
    } while (phase === PHASE_FRAMES && performance.now() - start < SLICE_MS);
    if (replay && phase !== PHASE_FRAMES && phase !== PHASE_HELP) endReplay('');
    // The key that ends the report starts the next run; a stop's line stays.
    if (before === PHASE_REPORT && phase === PHASE_ENDED && Module._rv_web_exit_code() === 0) {
      startRun();
      return;
    }
    present();
    if (phase === PHASE_FRAMES && !(replay && replay.paused && replay.steps === 0)) schedule();
  }

  function startRun() {
    const script = Module._rv_web_frames_shown() > 0 ? keyScript() : '';
    if (script) previousScript = script;
    endReplay('');
    phase = Module._rv_web_start();
    shownFrames = shownTextChanges = shownMode = -1;
    present();
    if (phase !== PHASE_ENDED) schedule();  // the wait's first key test
  }

  // --- a hidden tab --------------------------------------------------------

  // Hidden, the page runs nothing; the program's clock does not count the
  // time, so its frame rate is that of the frames it drew. Back in view it
  // stays held until a key or a tap.
  let held = false, heldSince = 0;
  Module.rvHeldMs = 0;

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && !held) {
      held = true;
      heldSince = performance.now();
    }
    showStatus();
  });

  // Called by every key and tap: true when it only woke the page.
  function wake() {
    if (!held || document.visibilityState === 'hidden') return false;
    held = false;
    Module.rvHeldMs += performance.now() - heldSince;
    if (replay) rebaseReplay();
    rateSince = performance.now();
    rateFrames = Module._rv_web_frames_shown();
    schedule();
    showStatus();
    return false;
  }

  // --- keys ---------------------------------------------------------------

  function typeBytes(character, scanCode) {
    if (phase === PHASE_ENDED) { startRun(); return; }  // a key starts again
    Module._rv_web_type(character, scanCode || 0);
    schedule();
  }

  // One key-script line ("left", "f", "escape", "#0 #59"); false when a token
  // is unknown.
  function typeTokens(line) {
    if (phase === PHASE_ENDED) { startRun(); return true; }
    const size = lengthBytesUTF8(line) + 1;
    const at = Module._malloc(size);
    stringToUTF8(line, at, size);
    const ok = Module._rv_web_type_tokens(at) !== 0;
    Module._free(at);
    if (ok) schedule();
    return ok;
  }

  // The PC key of a keyboard event as [character] or [0, scan code]; null for
  // the keys the program has no use for, which the browser keeps: Tab moves
  // the focus as on any page, and the F keys, which the frame loop ignores,
  // are typed only at a key wait, where any key counts.
  function pcKey(e) {
    if (e.isComposing) return null;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGraph) return null;
    switch (e.key) {
      case 'Enter': return [13];
      case 'Escape': return [27];
      case 'Backspace': return [8];
      case 'Tab': return null;
    }
    const f = /^F([1-9]|10)$/.exec(e.key);
    if (f) return phase === PHASE_FRAMES ? null : [0, SCAN_F1 + Number(f[1]) - 1];
    if (e.key in SCAN_CODES) return [0, SCAN_CODES[e.key]];
    const chars = Array.from(e.key);
    if (chars.length === 1) {
      const byte = cp437Of.get(chars[0].codePointAt(0));
      if (byte) return [byte];
    }
    return null;
  }

  // The whole page types into the program, wherever the focus is, except
  // what a focused button or the browser needs: Enter and Space press a
  // button reached with Tab.
  document.addEventListener('keydown', (e) => {
    wake();
    if (e.altKey && e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {  // as in the window
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    const focused = document.activeElement;
    if (focused && focused.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')) return;
    if (replay && phase === PHASE_FRAMES) {
      if (replayKey(e)) e.preventDefault();
      return;
    }
    const key = pcKey(e);
    if (!key) return;
    e.preventDefault();
    typeBytes(key[0], key[1]);
  });

  for (const button of document.querySelectorAll('button[data-key]')) {
    let delay = 0, repeat = 0;
    const stop = () => { clearTimeout(delay); clearInterval(repeat); };
    const press = () => {
      if (replay && phase === PHASE_FRAMES) {
        if (button.dataset.key === 'escape') escapeReplay();  // the rest would change the walk
        return;
      }
      typeTokens(button.dataset.key);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();  // the focus stays where it was
      wake();
      stop();
      press();
      delay = setTimeout(() => { repeat = setInterval(press, REPEAT_EVERY_MS); }, REPEAT_DELAY_MS);
    });
    for (const end of ['pointerup', 'pointerleave', 'pointercancel']) button.addEventListener(end, stop);
    button.addEventListener('click', (e) => { if (e.detail === 0) press(); });  // keyboard
  }

  // --- taps and drags on the screen --------------------------------------

  // A tap at a key wait is "a key"; a drag turns and tilts the view, one
  // turn key per frame while the finger moves, as a held arrow types them.
  let drag = null;

  screenBox.addEventListener('pointerdown', (e) => {
    wake();
    screenBox.setPointerCapture(e.pointerId);
    drag = {id: e.pointerId, x: e.clientX, y: e.clientY, dx: 0, dy: 0, moved: 0};
  });
  screenBox.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    drag.x = e.clientX;
    drag.y = e.clientY;
    drag.dx += dx;
    drag.dy += dy;
    drag.moved += Math.abs(dx) + Math.abs(dy);
    if (phase === PHASE_FRAMES) schedule();
  });
  const endDrag = (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    const tap = drag.moved < TAP_SLOP_PX && e.type === 'pointerup';
    drag = null;
    if (!tap) return;
    if (phase === PHASE_ENDED) startRun();
    else if (phase !== PHASE_FRAMES) typeTokens('enter');
  };
  screenBox.addEventListener('pointerup', endDrag);
  screenBox.addEventListener('pointercancel', endDrag);

  // Before a frame: one turn key if the finger has gone far enough since.
  function typeDragKey() {
    if (!drag || phase !== PHASE_FRAMES || replay) return;
    const ax = Math.abs(drag.dx), ay = Math.abs(drag.dy);
    if (Math.max(ax, ay) < DRAG_STEP_PX) return;
    let key;
    if (ax >= ay) {
      key = drag.dx > 0 ? 'right' : 'left';
      drag.dx -= Math.sign(drag.dx) * DRAG_STEP_PX;
    } else {
      key = drag.dy > 0 ? 'down' : 'up';
      drag.dy -= Math.sign(drag.dy) * DRAG_STEP_PX;
    }
    typeTokens(key);
  }

  // --- replays --------------------------------------------------------------

  let replay = null;  // {paused, steps, rate, baseFrame, baseTime}

  // Starts a new run that replays the key script text; a bad script is said
  // on the status line and the run starts as usual.
  function startReplay(text, from) {
    startRun();
    const size = lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    stringToUTF8(text, at, size);
    const ok = Module._rv_web_replay(at) !== 0;
    Module._free(at);
    if (!ok) {
      say(`${from} : ${UTF8ToString(Module._rv_web_replay_error())} ; partie normale`, 8000);
      return false;
    }
    replay = {paused: false, steps: 0, rate: REPLAY_RATE, baseFrame: 0, baseTime: performance.now()};
    enableReplayButtons(true);
    say(`replay de ${from}`, 3000);
    schedule();
    return true;
  }

  function rebaseReplay() {
    replay.baseFrame = Module._rv_web_frames_shown();
    replay.baseTime = performance.now();
  }

  // Whether the paced replay may run its next frame now.
  function replayMayStep() {
    if (replay.paused) {
      if (replay.steps === 0) return false;
      --replay.steps;
      return true;
    }
    const due = replay.baseFrame + (performance.now() - replay.baseTime) * replay.rate / 1000;
    return Module._rv_web_frames_shown() < due;
  }

  // how: 'live' when the keyboard takes over from the script.
  function endReplay(how) {
    if (!replay) return;
    replay = null;
    Module._rv_web_replay_end();
    enableReplayButtons(false);
    if (how === 'live') say('fin du replay : à vous', 3000);
    showStatus();
  }

  function enableReplayButtons(on) {
    for (const id of ['pause', 'step', 'slower', 'faster']) $(id).disabled = !on;
  }

  // Escape ends the run as the script's end would.
  function escapeReplay() {
    endReplay('');
    typeTokens('escape');
  }

  const replayActions = {
    pause() {
      replay.paused = !replay.paused;
      replay.steps = 0;
      rebaseReplay();
      schedule();
    },
    step() {
      if (!replay.paused) replayActions.pause();
      ++replay.steps;
      schedule();
    },
    slower() { replay.rate = Math.max(REPLAY_RATE_MIN, replay.rate / 2); rebaseReplay(); },
    faster() { replay.rate = Math.min(REPLAY_RATE_MAX, replay.rate * 2); rebaseReplay(); },
  };

  // The keys of a replay, as in the window: Space, '.' (or the right arrow
  // while paused), + and -, Escape. true when the key was one of them.
  function replayKey(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return false;
    let action = null;
    if (e.key === ' ') action = replayActions.pause;
    else if (e.key === '.' || (e.key === 'ArrowRight' && replay.paused)) action = replayActions.step;
    else if (e.key === '+') action = replayActions.faster;
    else if (e.key === '-') action = replayActions.slower;
    else if (e.key === 'Escape') action = escapeReplay;
    if (!action) return false;
    action();
    showStatus();
    return true;
  }

  for (const id of Object.keys(replayActions)) {
    $(id).addEventListener('pointerdown', (e) => e.preventDefault());
    $(id).addEventListener('click', () => {
      if (replay && phase === PHASE_FRAMES) replayActions[id]();
      showStatus();
    });
  }

  // A walk in a link: the script compressed (deflate-raw) and in base64url.
  function toBase64Url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('caractères inattendus');
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(s, (c) => c.charCodeAt(0));
  }

  async function through(stream, bytes) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
    return new Uint8Array(await out.arrayBuffer());
  }

  async function shareLink(script) {
    const packed = await through(new CompressionStream('deflate-raw'), new TextEncoder().encode(script));
    return location.href.split('#')[0] + LINK_PREFIX + toBase64Url(packed);
  }

  async function scriptOfLink(hash) {
    const bytes = fromBase64Url(hash.slice(LINK_PREFIX.length));
    if (bytes.length === 0) throw new Error('lien vide');
    const text = await through(new DecompressionStream('deflate-raw'), bytes);
    return new TextDecoder('utf-8', {fatal: true}).decode(text);
  }

  // Replays the walk of the page's link, if it has one; a link that cannot be
  // read is said and the run starts as usual.
  async function replayLink() {
    if (!location.hash.startsWith(LINK_PREFIX)) return;
    let script;
    try {
      script = await scriptOfLink(location.hash);
    } catch (e) {
      say(`lien illisible (${e.message || e}) ; partie normale`, 8000);
      return;
    }
    startReplay(script, 'lien');
  }

  async function share() {
    const link = await shareLink(currentScript());
    try {
      await navigator.clipboard.writeText(link);
      say('lien copié', 3000);
    } catch (e) {
      // No clipboard here (a file, or refused): the address bar holds it.
      history.replaceState(null, '', link);
      say('lien dans la barre d\u2019adresse', 4000);
    }
    return link;
  }

  function openKeysFile(file) {
    file.text().then((text) => startReplay(text, file.name));
  }

  $('keysfile').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file) openKeysFile(file);
  });
  window.addEventListener('dragover', (e) => { e.preventDefault(); });
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) openKeysFile(file);
  });

  // --- showing -----------------------------------------------------------

  function present() {
    const mode = Module._rv_web_video_mode();
    if (mode !== shownMode) {
      shownMode = mode;
      $('shot').disabled = $('shot43').disabled = mode !== MODE_GRAPHICS;
    }
    $('again').disabled = phase !== PHASE_ENDED && phase !== PHASE_REPORT;
    if (mode === MODE_GRAPHICS) {
      const frames = Module._rv_web_frames_shown();
      if (frames !== shownFrames || shownTextChanges !== Module._rv_web_text_changes()) {
        shownFrames = frames;
        shownTextChanges = Module._rv_web_text_changes();
        const display = HEAPU8.subarray(Module._rv_web_display(), Module._rv_web_display() + PICTURE_BYTES);
        for (let i = 0; i < PICTURE_BYTES; ++i) picturePixels[i] = paletteWords[display[i]];
        pictureContext.putImageData(pictureImage, 0, 0);
        drawView(pictureCanvas);
      }
    } else {
      presentText();
    }
    showStatus(true);
  }

  function presentText() {
    const changes = Module._rv_web_text_changes();
    const lit = Module._rv_web_cursor_lit(performance.now()) !== 0;
    if (changes === shownTextChanges && lit === shownCursor && drawnSource === textCanvas) return;
    if (changes !== shownTextChanges) {
      const at = Module._rv_web_render_text() >> 2;
      textImage.data.set(new Uint8Array(HEAPU32.buffer, at << 2, TEXT_W * TEXT_H * 4));
      shownTextChanges = changes;
    }
    shownCursor = lit;
    textContext.putImageData(textImage, 0, 0);
    if (lit) {
      const row = Math.min(Math.max(Module._rv_web_cursor_row(), 0), ROWS - 1);
      const column = Math.min(Math.max(Module._rv_web_cursor_column(), 0), COLUMNS - 1);
      textContext.fillStyle = cursorStyle;
      textContext.fillRect(column * CELL_W, row * CELL_H + CURSOR_FIRST_LINE, CELL_W, CURSOR_LINES);
    }
    drawView(textCanvas);
  }

  // The screen drawn as the window's sharp scaling does: whole multiples by
  // repeating pixels onto the view canvas, which the browser then smooths
  // the rest of the way to the 4:3 area (not at all when they fill it).
  function drawView(source) {
    if (!plans) return;
    const plan = plans.get(source);
    if (drawnSource !== source || view.width !== plan.canvasW || view.height !== plan.canvasH) {
      drawnSource = source;
      if (!filming) [view.width, view.height] = [plan.canvasW, plan.canvasH];
      Object.assign(view.style, plan.style, {display: 'block'});
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(source, 0, 0, view.width, view.height);
    if (filming) filming.track.requestFrame && filming.track.requestFrame();
  }

  function blink() {
    if (!held && Module._rv_web_video_mode() !== MODE_GRAPHICS) presentText();
    requestAnimationFrame(blink);
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const outW = Math.round(screenBox.clientWidth * ratio);
    const outH = Math.round(screenBox.clientHeight * ratio);
    plans = new Map();
    // (No destructuring in the loop's head: Debian's emscripten minifies it wrongly.)
    for (const screen of [{source: pictureCanvas, w: PICTURE_W, h: PICTURE_H},
                          {source: textCanvas, w: TEXT_W, h: TEXT_H}]) {
      const source = screen.source;
      const r = HEAP32.subarray(Module._rv_web_plan(screen.w, screen.h, outW, outH) >> 2);
      const smooth = r[4] !== 0;
      plans.set(source, {
        canvasW: smooth ? r[4] : r[2], canvasH: smooth ? r[5] : r[3],
        style: {left: r[0] / ratio + 'px', top: r[1] / ratio + 'px', width: r[2] / ratio + 'px',
                height: r[3] / ratio + 'px', imageRendering: smooth ? 'auto' : 'pixelated'},
      });
    }
    const shown = drawnSource;
    drawnSource = null;
    if (shown) drawView(shown);
  }

  // --- the status line -------------------------------------------------------

  let rateSince = 0, rateFrames = 0, frameRate = null;

  function countFrameRate() {
    const now = performance.now();
    if (now - rateSince < RATE_EVERY_MS) return;
    const frames = Module._rv_web_frames_shown();
    frameRate = rateSince && frames >= rateFrames ? (frames - rateFrames) * 1000 / (now - rateSince) : null;
    rateSince = now;
    rateFrames = frames;
  }

  function say(text, ms) {
    notice = text;
    noticeUntil = performance.now() + ms;
    setTimeout(showStatus, ms + 10);
    showStatus();
  }

  // passing: a routine update, made at most every STATUS_EVERY_MS, since a
  // change of the line costs the page a layout.
  let statusShownAt = 0, statusLater = 0;
  function showStatus(passing) {
    if (!PICTURE_W) return;
    const now = performance.now();
    if (passing === true && phase === PHASE_FRAMES && now - statusShownAt < STATUS_EVERY_MS) {
      // The last of a burst is shown all the same, a little later.
      if (!statusLater) statusLater = setTimeout(() => { statusLater = 0; showStatus(); }, STATUS_EVERY_MS);
      return;
    }
    statusShownAt = now;
    const lines = [];
    const frames = Module._rv_web_frames_shown();
    if (held) {
      lines.push(document.visibilityState === 'hidden' ? 'en pause' : 'en pause \u2014 une touche ou un toucher reprend');
    } else if (replay) {
      const rate = replay.rate >= 100 ? Math.round(replay.rate) : replay.rate.toFixed(replay.rate < 10 ? 2 : 1);
      lines.push(`replay${replay.paused ? ' en pause' : ''} \u00b7 image ${frames} \u00b7 ${rate} i/s`);
    } else if (phase === PHASE_FRAMES) {
      lines.push(`image ${frames}` + (frameRate === null ? '' : ` \u00b7 ${frameRate.toFixed(1)} i/s`));
    } else if (phase === PHASE_HELP) {
      lines.push('une touche ou un toucher commence');
    } else if (phase === PHASE_REPORT) {
      lines.push(`${frames} images \u2014 une touche termine et recommence`);
    } else {
      lines.push('terminé (code ' + Module._rv_web_exit_code() + ') \u2014 une touche recommence');
    }
    if (filming) lines[0] = '\u25cf film \u00b7 ' + lines[0];
    if (notice && performance.now() < noticeUntil) lines.push(notice);
    const text = lines.join('\n');
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  // --- files: pictures, keys, film ------------------------------------------

  function download(bytes, type, name) {
    const url = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], {type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  const nextName = (kind, suffix) => 'roomview-' + String(fileNumbers[kind]++).padStart(4, '0') + suffix;

  function pictureFile(asSeen) {
    const at = asSeen ? Module._rv_web_png_4x3() : Module._rv_web_png();
    return HEAPU8.slice(at, at + Module._rv_web_png_size());
  }

  // The exact picture, or the picture as seen (each with its own count).
  function savePicture(asSeen) {
    if (Module._rv_web_video_mode() !== MODE_GRAPHICS) return;
    download(pictureFile(asSeen), 'image/png', asSeen ? nextName('png43', '-4x3.png') : nextName('png', '.png'));
  }

  const keyScript = () => UTF8ToString(Module._rv_web_key_script());
  // This run's keys, or the last run's while a new one has read none.
  const currentScript = () =>
    phase === PHASE_HELP && Module._rv_web_frames_shown() === 0 && previousScript ? previousScript : keyScript();

  function saveKeys() {
    download(currentScript(), 'text/plain', nextName('keys', '.keys'));
  }

  // The screen filmed as it is shown, with the browser's own recorder.
  let filming = null;

  function toggleFilm() {
    if (filming) {
      filming.recorder.stop();
      return;
    }
    if (typeof MediaRecorder === 'undefined' || !view.captureStream) {
      say('pas de film dans ce navigateur', 4000);
      return;
    }
    const stream = view.captureStream();
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
      .find((t) => MediaRecorder.isTypeSupported(t));
    const recorder = new MediaRecorder(stream, type ? {mimeType: type} : {});
    const chunks = [];
    recorder.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    recorder.onstop = () => {
      filming = null;
      $('film').classList.remove('on');
      download(new Blob(chunks, {type: 'video/webm'}), 'video/webm', nextName('webm', '.webm'));
      layout();
      showStatus();
    };
    filming = {recorder, track: stream.getVideoTracks()[0]};
    recorder.start(1000);
    showStatus();
  }

  function toggleFullscreen() {
    const app = $('app');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (app.requestFullscreen) app.requestFullscreen().catch(() => {});
  }

  const actions = {
    shot: () => savePicture(false), shot43: () => savePicture(true), full: toggleFullscreen,
    again: startRun, savekeys: saveKeys, openkeys: () => $('keysfile').click(), share,
    film: toggleFilm,
  };
  for (const id of Object.keys(actions)) {
    const button = $(id), action = actions[id];
    button.addEventListener('pointerdown', (e) => { if (id !== 'openkeys') e.preventDefault(); wake(); });
    button.addEventListener('click', () => { action(); });
  }

  // --- the test interface --------------------------------------------------

  window.roomview = {
    framesShown: () => Module._rv_web_frames_shown(),
    picture: () => HEAPU8.slice(Module._rv_web_display(), Module._rv_web_display() + PICTURE_BYTES),
    textScreen: () => UTF8ToString(Module._rv_web_text_lines()),
    type: typeTokens,
    keyScript,
    replay: (text) => startReplay(text, 'script'),
    replayState: () => replay && {paused: replay.paused, rate: replay.rate},
    shareLink: (script) => shareLink(script === undefined ? currentScript() : script),
    status: () => statusLine.textContent,
    held: () => held,
    phase: () => ['help', 'frames', 'report', 'ended'][phase],
    exitCode: () => Module._rv_web_exit_code(),
    planeSolves: () => Module._rv_web_plane_solves(),
    drawingThreads: () => Module._rv_web_drawing_threads(),
    pictureFile,
    restart: startRun,
    ready: false,
  };

  function ready() {
    [PICTURE_W, PICTURE_H, TEXT_W, TEXT_H, CELL_W, CELL_H, COLUMNS, ROWS] =
      [0, 1, 2, 3, 4, 5, 6, 7].map((i) => Module._rv_web_size(i));
    PICTURE_BYTES = PICTURE_W * PICTURE_H;
    [textCanvas.width, textCanvas.height] = [TEXT_W, TEXT_H];
    [pictureCanvas.width, pictureCanvas.height] = [PICTURE_W, PICTURE_H];
    textImage = textContext.createImageData(TEXT_W, TEXT_H);
    pictureImage = pictureContext.createImageData(PICTURE_W, PICTURE_H);
    picturePixels = new Uint32Array(pictureImage.data.buffer);
    const palette = HEAPU8.subarray(Module._rv_web_palette(), Module._rv_web_palette() + 768);
    paletteWords = new Uint32Array(256);
    for (let i = 0; i < 256; ++i) {
      // Image data is R, G, B, A in memory: a little-endian word.
      paletteWords[i] = (0xFF000000 | palette[3 * i + 2] << 16 | palette[3 * i + 1] << 8 |
                         palette[3 * i]) >>> 0;
    }
    const textInk = Module._rv_web_text_ink();
    const ink = palette.subarray(3 * textInk, 3 * textInk + 3);
    cursorStyle = `rgb(${ink[0]}, ${ink[1]}, ${ink[2]})`;
    // Characters the program can be typed, by the glyph that shows them.
    cp437Of = new Map();
    for (let b = 0x20; b <= 0xFF; ++b) if (b !== 0x7F) cp437Of.set(Module._rv_web_cp437_to_unicode(b), b);
    new ResizeObserver(layout).observe(screenBox);
    window.addEventListener('resize', layout);
    layout();
    startRun();
    requestAnimationFrame(blink);
    screenBox.focus();
    if (document.visibilityState === 'hidden') { held = true; heldSince = performance.now(); }
    replayLink().finally(() => { window.roomview.ready = true; showStatus(); });
  }

  if (runtimeInitialized) ready();
  else Module.onRuntimeInitialized = ready;
})();
