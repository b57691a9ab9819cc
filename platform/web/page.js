// page.js: the page around the flythrough's WebAssembly program (its
// screen, console and input), loaded before the program's own script.
//
// The screen is the largest 4:3 rectangle that fits above the help line; it
// shows the text console in text mode and the canvas in the graphics modes,
// the emulated display's pixels scaled without smoothing. Input events are
// queued here and taken by the program at its polls (web_backend.cpp): key
// presses, pointer motion (captured with pointer lock) and the buttons held.
// The page's address gives the program's options: ?mode=101h&fps=0 becomes
// --mode 101h --fps 0, and a value with commas becomes several arguments
// (?view=0,-600,0,0,0,0). Unless the address says ?classic, the page flies
// the explorer (--explore), over the demo world unless it names a world.
// A click on the screen starts the flight (it answers the prompt and takes
// the pointer); in the explorer Esc lets the pointer go and pauses, as the
// browser's own key does, and a click goes on. At the end "Fly again" runs
// the program afresh, a new instance of its module (flyarnd.js is built as
// a factory, createFlyarnd). ?help shows the usage as a page of text.
'use strict';

// The page's address as the program's arguments: ?classic is the page's
// own (the flythrough as it is); without it the explorer, and the demo
// world unless the address names a world.
function argumentsOf(search) {
  const args = [];
  let classic = false;
  for (const [name, value] of new URLSearchParams(search)) {
    if (name === 'classic') {
      classic = true;
      continue;
    }
    args.push('--' + name);
    if (value !== '') args.push(...value.split(','));
  }
  if (classic || args.includes('--explore')) return args;
  return ['--explore'].concat(args.includes('--world') ? [] : ['--world', 'demo.w3d'], args);
}

const FlyPage = (() => {
  const TextRows = 25, TextColumns = 80;
  // Event kinds, as web_backend.cpp numbers them.
  const EventKey = 1, EventMotion = 2, EventButtons = 3, EventKeyUp = 4, EventHold = 5,
    EventFocus = 6, EventWheel = 7;
  // Keys that a PC keyboard's BIOS does not buffer when pressed alone.
  const Modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock']);
  const NamedKeys = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9, Delete: 127};
  // Keys without a character: 256 plus the PC keyboard's scan code, as the
  // host names them (platform/host.h).
  const BiosKeys = {F1: 0x13B, F2: 0x13C, Home: 0x147, ArrowUp: 0x148, PageUp: 0x149,
    ArrowLeft: 0x14B, ArrowRight: 0x14D, ArrowDown: 0x150, PageDown: 0x151, Pause: 0x145,
    Shift: 0x12A};
  const ResumeKey = 0x1FE; // the explorer goes on (the pointer is back)
  // Options of the usage that a page cannot use, left out of ?help.
  const DesktopOptions = ['--data', '--record', '--gif'];

  const screen = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const canvas = document.getElementById('canvas');
  const documentText = document.getElementById('document');
  const startCover = document.getElementById('start');
  const againCover = document.getElementById('again');
  const helpLine = document.getElementById('help');
  const context = canvas.getContext('2d', {alpha: false});
  const measure = document.createElement('canvas').getContext('2d');
  let image = null;
  let graphics = false;
  let lines = [];
  let transcript = []; // every line the program printed
  let events = [];
  let shots = 0;
  let started = false; // the click (or a key) answered the prompt
  const args = argumentsOf(window.location.search);
  const explorer = args.includes('--explore');
  const help = args.includes('--help');

  const page = {
    presented: 0, // frames put into the canvas
    exitStatus: null,
    flights: 0,   // programs started
    errors: 0,    // uncaught errors and rejections the page saw
    // A benchmark's flight for the flythrough (?classic): [mx, my, buttons]
    // a frame, played from the first frame in a graphics mode; when it has
    // ended, flightTimes says where its milliseconds went.
    flight: null,
    flightTimes: null,
  };
  let flightLine = 0, flightStart = 0, uploadMs = 0;

  // ---- the screen

  function layout() {
    const bar = helpLine.offsetHeight, head = document.querySelector('header').offsetHeight;
    const w = window.innerWidth, h = Math.max(window.innerHeight - bar - head, 1);
    const width = Math.floor(Math.min(w, h * 4 / 3)), height = Math.floor(width * 3 / 4);
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    screen.style.left = Math.floor((w - width) / 2) + 'px';
    screen.style.top = head + Math.floor((h - height) / 2) + 'px';
    // 25 rows fill the height; the 80 columns are squeezed or widened to
    // fill the width, as a text mode's cells are on a 4:3 screen.
    const size = height / TextRows;
    consoleText.style.fontSize = size + 'px';
    consoleText.style.lineHeight = size + 'px';
    measure.font = size + 'px ' + getComputedStyle(consoleText).fontFamily;
    const columns = measure.measureText('M'.repeat(TextColumns)).width || 1;
    consoleText.style.transform = 'scaleX(' + (width / columns) + ')';
  }

  function showConsole() {
    consoleText.textContent = lines.join('\n') + '\n'; // the cursor on the next line
  }

  // One line of the program's output (standard output or error), wrapped
  // at the 80th column as the text mode wraps it.
  function print(text, error) {
    transcript.push(text);
    for (let i = 0; i === 0 || i < text.length; i += TextColumns)
      lines.push(text.slice(i, i + TextColumns));
    // The cursor's row is the last: the screen scrolls to keep it there.
    if (lines.length > TextRows - 1) lines = lines.slice(-(TextRows - 1));
    showConsole();
    if (error) console.error(text); else console.log(text);
  }

  page.showMode = (isGraphics, width, height) => {
    graphics = !!isGraphics;
    screen.classList.toggle('graphics', graphics);
    if (graphics) {
      canvas.width = width;
      canvas.height = height;
      image = null; // made on the first frame's bytes (present)
      capture();
      started = true;
    } else {
      lines = []; // a mode set clears the text screen
      showConsole();
      if (document.pointerLockElement) document.exitPointerLock();
    }
    showStatus();
  };

  // ?help's text as the page has it: the options that the page takes, the
  // desktop's files and keys left out, each paragraph wrapped by the page.
  function helpPage(text) {
    const kept = [];
    let skipping = false;
    for (const line of text) {
      if (/^  --/.test(line)) skipping = DesktopOptions.includes(line.trim().split(' ')[0]);
      else if (!/^      /.test(line)) skipping = /^Keys of the window/.test(line);
      if (/^usage: /.test(line)) {
        kept.push('Options go into the page\'s address: ?mode=101h&fps=0 for --mode 101h ' +
                  '--fps 0, commas between several values (?view=0,-600,0,0,0,0), ?classic ' +
                  'for the flythrough without the explorer.');
        continue;
      }
      if (!skipping) kept.push(line);
    }
    documentText.textContent = kept.join('\n');
    screen.classList.add('document');
  }

  // rgba: the frame's bytes in the program's memory. The image is made on
  // them, not copied into one, and kept while they stay where they are.
  page.present = (rgba, width, height) => {
    const start = performance.now();
    if (!image || image.data.buffer !== rgba.buffer || image.data.byteOffset !== rgba.byteOffset ||
        image.width !== width || image.height !== height)
      image = new ImageData(rgba, width, height);
    context.putImageData(image, 0, 0);
    uploadMs += performance.now() - start;
    page.presented++;
  };

  page.takeFlightLine = (out) => {
    if (flightLine === 0) flightStart = performance.now(), uploadMs = 0;
    const line = page.flight && page.flight[flightLine];
    if (!line) return 0;
    flightLine++;
    out[0] = line[0] | 0;
    out[1] = line[1] | 0;
    out[2] = line[2] | 0;
    return 1;
  };

  page.flightEnded = (convertMs, restMs) => {
    page.flightTimes = {frames: flightLine, ms: performance.now() - flightStart,
      convertMs: convertMs, uploadMs: uploadMs, restMs: restMs};
  };

  page.takeEvent = (out) => {
    const e = events.shift();
    if (!e) return 0;
    out[0] = e[1] | 0;
    out[1] = (e[2] || 0) | 0;
    return e[0];
  };

  // Resolves at the next animation frame when `milliseconds` is negative
  // (the program's frame loop then runs at the display's refresh), else
  // after that long; 0 gives the browser one turn, through a message, as a
  // timer would take a few milliseconds at the least.
  const turn = new MessageChannel();
  const turnWaiting = [];
  turn.port1.onmessage = () => turnWaiting.shift()();
  page.rest = (milliseconds) => new Promise((resolve) => {
    if (milliseconds < 0) {
      requestAnimationFrame(() => resolve());
    } else if (milliseconds < 1) {
      turnWaiting.push(resolve);
      turn.port2.postMessage(0);
    } else {
      setTimeout(resolve, milliseconds);
    }
  });

  // ---- input

  function capture() {
    if (!graphics || document.pointerLockElement === canvas) return;
    try {
      const request = canvas.requestPointerLock();
      if (request && request.catch) request.catch(showStatus);
    } catch (e) {
      // Refused without a user gesture; a click on the screen asks again.
    }
  }

  function release() {
    if (document.pointerLockElement) document.exitPointerLock();
  }

  function captured() {
    return document.pointerLockElement === canvas;
  }

  function keyCode(e) {
    if (e.key.length === 1) return e.key.toLowerCase().charCodeAt(0) & 0xFFFF;
    return NamedKeys[e.key] || BiosKeys[e.key] || (0x100 | (e.keyCode & 0xFF));
  }

  function screenshot() {
    if (!graphics) return;
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'flyarnd-' + String(shots++).padStart(4, '0') + '.png';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    });
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // The host's own keys, as the window has them; true when e was one.
  function hostKey(e) {
    if (e.key === 'F12') return screenshot(), true;
    if (e.key === 'Enter' && e.altKey) return toggleFullScreen(), true;
    if (e.key === 'F10' && e.ctrlKey) return (captured() ? release() : capture()), true;
    return false;
  }

  // Every key is the program's but the host's own and modifiers alone; the
  // browser keeps its shortcuts (with Ctrl or Meta, F5, F11) as well.
  window.addEventListener('keydown', (e) => {
    if (page.exitStatus !== null) return;
    const host = !e.repeat && hostKey(e);
    const browser = e.ctrlKey || e.metaKey || e.key === 'F5' || e.key === 'F11';
    if (host || !browser) e.preventDefault();
    if (host || e.repeat) return;
    if (Modifiers.has(e.key)) {
      if (BiosKeys[e.key]) events.push([EventHold, BiosKeys[e.key]]);
      return;
    }
    // The explorer leaves Esc to the browser's convention: the pointer goes
    // and the flight pauses (pointerlockchange).
    if (explorer && e.key === 'Escape' && graphics) return release();
    if (!started && !graphics) started = true, showStatus();
    events.push([EventKey, keyCode(e)]);
  });
  window.addEventListener('keyup', (e) => {
    if (!Modifiers.has(e.key) || BiosKeys[e.key]) events.push([EventKeyUp, keyCode(e)]);
  });

  document.addEventListener('mousemove', (e) => {
    if (captured() && (e.movementX || e.movementY))
      events.push([EventMotion, e.movementX, e.movementY]);
  });

  function buttons(e) {
    if (captured()) events.push([EventButtons, e.buttons & 7]);
  }
  document.addEventListener('mousedown', (e) => {
    if (e.target.closest && e.target.closest('header, #help, .cover')) return;
    if (!captured()) capture();
    buttons(e);
  });
  document.addEventListener('mouseup', buttons);
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('pointerlockerror', showStatus);
  document.addEventListener('pointerlockchange', () => {
    if (!captured()) events.push([EventButtons, 0], [EventFocus]);
    else if (explorer && graphics) events.push([EventKey, ResumeKey]);
    showStatus();
  });
  document.addEventListener('wheel', (e) => {
    if (!captured() || !e.deltaY) return;
    events.push([EventWheel, e.deltaY < 0 ? -1 : 1]);
    e.preventDefault();
  }, {passive: false});
  window.addEventListener('blur', () => events.push([EventButtons, 0], [EventFocus]));
  window.addEventListener('resize', layout);

  // What the help line adds: the program's end, or the mouse not captured.
  function showStatus() {
    const status = document.getElementById('status');
    if (page.exitStatus !== null) status.textContent = 'ended';
    else if (graphics && !captured())
      status.textContent = explorer ? 'paused: click the screen to go on'
                                    : 'click the screen to take the mouse';
    else status.textContent = '';
    startCover.classList.toggle('shown', !started && page.exitStatus === null && !help);
    againCover.classList.toggle('shown', page.exitStatus !== null && !help);
    layout(); // the help line may wrap now
  }

  function showKeys() {
    helpLine.innerHTML = explorer
      ? '<b>W S A D</b> or <b>arrows</b> fly &middot; <b>R F</b> up, down &middot; ' +
        '<b>mouse</b> looks &middot; <b>Shift</b> fast &middot; <b>F1</b> the keys &middot; ' +
        '<b>Tab</b> status &middot; <b>P</b> pause &middot; <b>Esc</b> frees the mouse &middot; ' +
        '<b>q</b> ends <span id="status"></span>'
      : '<b>any key</b> starts and ends the flight &middot; <b>mouse</b> turns &middot; ' +
        '<b>right button</b> forward, <b>left</b> back &middot; <b>Alt+Enter</b> full screen ' +
        '&middot; <b>Ctrl+F10</b> frees the mouse &middot; <b>F12</b> screenshot ' +
        '<span id="status"></span>';
    document.getElementById('start-keys').textContent = explorer
      ? 'W A S D fly, the mouse looks, F1 shows the keys, Esc frees the mouse'
      : 'the mouse turns, the right button flies forward, any key ends the flight';
  }

  // ---- the program


  // A link may name only the page's own files: a world packed beside the
  // data files (a plain name, as demo.w3d) and the page's own folder for
  // the data. Another path could reach what the browser's file system keeps
  // in /dev: reading /dev/tty asks for input in a modal prompt, again and
  // again. The refusal, or '' when the arguments name only such files.
  function notOwnFile(args) {
    for (let i = 0; i + 1 < args.length; i++) {
      const value = args[i + 1], name = value.replace(/^\.?\//, '');
      if (args[i] === '--world' && (name.includes('/') || ['', '.', '..'].includes(name)))
        return '--world: "' + value + '" is not a file of this page (a name such as demo.w3d)';
      if (args[i] === '--data' && !['', '.'].includes(name))
        return '--data: "' + value + '" is not this page\'s folder of data files (".")';
    }
    return '';
  }

  // The module's settings for one run of the program.
  const moduleOf = () => ({
    arguments: args,
    thisProgram: 'flyarnd',
    print: (text) => print(text, false),
    printErr: (text) => print(text, true),
    onExit: (code) => {
      page.exitStatus = code;
      release();
      if (help && code === 0) helpPage(transcript);
      showStatus();
    },
    onAbort: (what) => {
      page.exitStatus = -1;
      print('flyarnd: the program stopped: ' + what, true);
      showStatus();
    },
  });

  // Runs the program: at the page's start, and again for "Fly again".
  page.start = () => {
    if (typeof createFlyarnd === 'undefined') return; // its script did not load
    lines = [];
    transcript = [];
    events = [];
    started = false;
    graphics = false;
    screen.classList.remove('graphics');
    page.exitStatus = null;
    page.flights++;
    flightLine = 0;
    page.flightTimes = null;
    showConsole();
    const refusal = notOwnFile(args);
    if (refusal) {
      page.exitStatus = 2;
      print('flyarnd: ' + refusal, true);
    }
    showStatus();
    if (!refusal) createFlyarnd(moduleOf()).catch((e) => print('flyarnd: ' + e, true));
  };

  // A click on the cover answers the prompt and takes the pointer.
  startCover.addEventListener('click', () => {
    started = true;
    events.push([EventKey, 13]);
    showStatus();
  });
  againCover.addEventListener('click', () => page.start());
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

  // What keeps the program from starting (its files not fetched, say) is
  // said on the screen, not only in the browser's own console.
  window.addEventListener('unhandledrejection', () => page.errors++);
  window.addEventListener('error', (e) => {
    page.errors++;
    // "Script error." is all a browser tells of a script from elsewhere.
    if (page.exitStatus === null && e.message !== 'Script error.') print('flyarnd: ' + e.message, true);
  });
  window.addEventListener('load', layout);
  showKeys();
  layout();
  showConsole();
  if (window.location.protocol === 'file:')
    print('flyarnd: open the page from a web server (scripts/web.sh --serve), not as a file', true);
  return page;
})();

