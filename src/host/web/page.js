// page.js - the page around the program: the screens on canvases, keys from
// the keyboard and the buttons, the step driver, the picture file, and the
// small interface window.roomview that tests and curious people use.
//
// The program runs as steps (web_main.cpp): in the frame loop the driver
// runs frames for a few milliseconds, then gives the browser its turn (input,
// drawing) and goes on at once; at a key wait it makes one key test whenever
// keys were typed. Nothing here waits for a timer or for the display.
(function () {
  'use strict';

  const PHASE_FRAMES = 1, PHASE_REPORT = 2, PHASE_ENDED = 3;
  const MODE_GRAPHICS = 0x13;
  const SLICE_MS = 8;                  // frames in a row before the browser's turn
  const CURSOR_FIRST_LINE = 13, CURSOR_LINES = 2;  // scan lines of the underline
  const TEXT_INK = 7;
  const REPEAT_DELAY_MS = 400, REPEAT_EVERY_MS = 50;  // a held on-screen button

  // PC scan codes of the keys without a character.
  const SCAN_CODES = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Clear: 76,
    Insert: 82, Delete: 83, Home: 71, End: 79, PageUp: 73, PageDown: 81,
  };
  const SCAN_F1 = 59, SCAN_SHIFT_TAB = 15;

  const $ = (id) => document.getElementById(id);
  const screenBox = $('screen'), textCanvas = $('text'), pictureCanvas = $('picture');
  const textContext = textCanvas.getContext('2d', {alpha: false});
  const pictureContext = pictureCanvas.getContext('2d', {alpha: false});
  // Sizes from the program, once it has loaded.
  let PICTURE_W, PICTURE_H, PICTURE_BYTES, TEXT_W, TEXT_H, CELL_W, CELL_H, COLUMNS, ROWS;
  let textImage, pictureImage, picturePixels;

  let phase = PHASE_ENDED;
  let scheduled = false;
  let shownFrames = -1, shownTextChanges = -1, shownMode = -1, shownCursor = null;
  let paletteWords = null, cursorStyle = '', cp437Of = null;
  let pictureNumber = 1;

  const channel = new MessageChannel();
  channel.port1.onmessage = () => { scheduled = false; run(); };

  function schedule() {
    if (scheduled) return;
    scheduled = true;
    channel.port2.postMessage(0);
  }

  function run() {
    const start = performance.now();
    do {
      phase = Module._rv_web_step();
    } while (phase === PHASE_FRAMES && performance.now() - start < SLICE_MS);
    present();
    if (phase === PHASE_FRAMES) schedule();
  }

  function startRun() {
    phase = Module._rv_web_start();
    shownFrames = shownTextChanges = shownMode = -1;
    present();
    if (phase !== PHASE_ENDED) schedule();  // the wait's first key test
  }

  // --- keys --------------------------------------------------------------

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
  // the keys the program has no use for, which the browser keeps.
  function pcKey(e) {
    if (e.isComposing) return null;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGraph) return null;
    switch (e.key) {
      case 'Enter': return [13];
      case 'Escape': return [27];
      case 'Backspace': return [8];
      case 'Tab': return e.shiftKey ? [0, SCAN_SHIFT_TAB] : [9];
    }
    const f = /^F([1-9]|10)$/.exec(e.key);
    if (f) return [0, SCAN_F1 + Number(f[1]) - 1];
    if (e.key in SCAN_CODES) return [0, SCAN_CODES[e.key]];
    const chars = Array.from(e.key);
    if (chars.length === 1) {
      const byte = cp437Of.get(chars[0].codePointAt(0));
      if (byte) return [byte];
    }
    return null;
  }

  screenBox.addEventListener('keydown', (e) => {
    if (e.altKey && e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {  // as in the window
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    const key = pcKey(e);
    if (!key) return;
    e.preventDefault();
    typeBytes(key[0], key[1]);
  });
  screenBox.addEventListener('pointerdown', () => screenBox.focus());
  // Where the keys go is not always plain: say so while they go elsewhere.
  const hint = () => {
    $('status').textContent = document.activeElement === screenBox ? '' : 'cliquez sur l\u2019écran pour taper';
  };
  screenBox.addEventListener('focus', hint);
  screenBox.addEventListener('blur', hint);

  for (const button of document.querySelectorAll('#bar button[data-key]')) {
    let delay = 0, repeat = 0;
    const stop = () => { clearTimeout(delay); clearInterval(repeat); };
    const press = () => typeTokens(button.dataset.key);
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();  // the screen keeps the focus
      stop();
      press();
      delay = setTimeout(() => { repeat = setInterval(press, REPEAT_EVERY_MS); }, REPEAT_DELAY_MS);
    });
    for (const end of ['pointerup', 'pointerleave', 'pointercancel']) button.addEventListener(end, stop);
    button.addEventListener('click', (e) => { if (e.detail === 0) press(); });  // keyboard
  }

  // --- showing -----------------------------------------------------------

  function present() {
    const mode = Module._rv_web_video_mode();
    if (mode !== shownMode) {
      shownMode = mode;
      textCanvas.style.display = mode === MODE_GRAPHICS ? 'none' : 'block';
      pictureCanvas.style.display = mode === MODE_GRAPHICS ? 'block' : 'none';
      $('shot').disabled = mode !== MODE_GRAPHICS;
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
      }
    } else {
      presentText();
    }
  }

  function presentText() {
    const changes = Module._rv_web_text_changes();
    const lit = Module._rv_web_cursor_lit(performance.now()) !== 0;
    if (changes === shownTextChanges && lit === shownCursor) return;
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
  }

  function blink() {
    if (Module._rv_web_video_mode() !== MODE_GRAPHICS) presentText();
    requestAnimationFrame(blink);
  }

  // Placed as the window places its picture: the largest whole multiple that
  // fits in device pixels, else the largest 4:3 area, centred.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const outW = Math.floor(screenBox.clientWidth * ratio);
    const outH = Math.floor(screenBox.clientHeight * ratio);
    for (const place of [{canvas: textCanvas, width: TEXT_W}, {canvas: pictureCanvas, width: PICTURE_W}]) {
      const canvas = place.canvas;
      const r = HEAP32.subarray(Module._rv_web_fit(place.width, outW, outH) >> 2);
      canvas.style.left = r[0] / ratio + 'px';
      canvas.style.top = r[1] / ratio + 'px';
      canvas.style.width = r[2] / ratio + 'px';
      canvas.style.height = r[3] / ratio + 'px';
    }
  }

  // --- the picture file, fullscreen, start again ----------------------------

  function pictureFile() {
    const at = Module._rv_web_png();
    return HEAPU8.slice(at, at + Module._rv_web_png_size());
  }

  function savePicture() {
    if (Module._rv_web_video_mode() !== MODE_GRAPHICS) return;
    const url = URL.createObjectURL(new Blob([pictureFile()], {type: 'image/png'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'roomview-' + String(pictureNumber++).padStart(4, '0') + '.png';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function toggleFullscreen() {
    const app = $('app');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (app.requestFullscreen) app.requestFullscreen().catch(() => {});
    screenBox.focus();
  }

  const actions = {shot: savePicture, full: toggleFullscreen, again: startRun};
  for (const id of Object.keys(actions)) {
    const button = $(id), action = actions[id];
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => { action(); screenBox.focus(); });
  }

  // --- the test interface --------------------------------------------------

  window.roomview = {
    framesShown: () => Module._rv_web_frames_shown(),
    picture: () => HEAPU8.slice(Module._rv_web_display(), Module._rv_web_display() + PICTURE_BYTES),
    textScreen: () => UTF8ToString(Module._rv_web_text_lines()),
    type: typeTokens,
    keyScript: () => UTF8ToString(Module._rv_web_key_script()),
    phase: () => ['help', 'frames', 'report', 'ended'][phase],
    exitCode: () => Module._rv_web_exit_code(),
    planeSolves: () => Module._rv_web_plane_solves(),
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
    const ink = palette.subarray(3 * TEXT_INK, 3 * TEXT_INK + 3);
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
    hint();
    window.roomview.ready = true;
  }

  if (runtimeInitialized) ready();
  else Module.onRuntimeInitialized = ready;
})();
