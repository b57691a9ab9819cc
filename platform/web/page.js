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
// (?view=0,-600,0,0,0,0).
'use strict';

const FlyPage = (() => {
  const TextRows = 25, TextColumns = 80;
  // Event kinds, as web_backend.cpp numbers them.
  const EventKey = 1, EventMotion = 2, EventButtons = 3;
  // Keys that a PC keyboard's BIOS does not buffer when pressed alone.
  const Modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock']);
  const NamedKeys = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9, Delete: 127};

  const screen = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d', {alpha: false});
  const measure = document.createElement('canvas').getContext('2d');
  let image = null;
  let graphics = false;
  let lines = [];
  const events = [];
  let shots = 0;

  const page = {
    presented: 0, // frames put into the canvas
    exitStatus: null,
  };

  // ---- the screen

  function layout() {
    const bar = document.getElementById('help').offsetHeight;
    const w = window.innerWidth, h = Math.max(window.innerHeight - bar, 1);
    const width = Math.floor(Math.min(w, h * 4 / 3)), height = Math.floor(width * 3 / 4);
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    screen.style.left = Math.floor((w - width) / 2) + 'px';
    screen.style.top = Math.floor((h - height) / 2) + 'px';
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
      image = context.createImageData(width, height);
      capture();
    } else {
      lines = []; // a mode set clears the text screen
      showConsole();
      if (document.pointerLockElement) document.exitPointerLock();
    }
    showStatus();
  };

  page.present = (rgba, width, height) => {
    if (!image || image.width !== width || image.height !== height)
      image = context.createImageData(width, height);
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    page.presented++;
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
    return NamedKeys[e.key] || (0x100 | (e.keyCode & 0xFF));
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
    if (host || e.repeat || Modifiers.has(e.key)) return;
    events.push([EventKey, keyCode(e)]);
  });

  document.addEventListener('mousemove', (e) => {
    if (captured() && (e.movementX || e.movementY))
      events.push([EventMotion, e.movementX, e.movementY]);
  });

  function buttons(e) {
    if (captured()) events.push([EventButtons, e.buttons & 7]);
  }
  document.addEventListener('mousedown', (e) => {
    if (!captured()) capture();
    buttons(e);
  });
  document.addEventListener('mouseup', buttons);
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('pointerlockerror', showStatus);
  document.addEventListener('pointerlockchange', () => {
    if (!captured()) events.push([EventButtons, 0]);
    showStatus();
  });
  window.addEventListener('blur', () => events.push([EventButtons, 0]));
  window.addEventListener('resize', layout);

  // What the help line adds: the program's end, or the mouse not captured.
  function showStatus() {
    if (page.exitStatus !== null) status.textContent = 'ended: reload to fly again';
    else if (graphics && !captured()) status.textContent = 'click the screen to take the mouse';
    else status.textContent = '';
    layout(); // the help line may wrap now
  }

  // ---- the program

  // The page's address as the program's arguments.
  function argumentsOf(search) {
    const args = [];
    for (const [name, value] of new URLSearchParams(search)) {
      args.push('--' + name);
      if (value !== '') args.push(...value.split(','));
    }
    return args;
  }

  page.module = {
    arguments: argumentsOf(window.location.search),
    thisProgram: 'flyarnd',
    print: (text) => print(text, false),
    printErr: (text) => print(text, true),
    onExit: (code) => {
      page.exitStatus = code;
      release();
      showStatus();
    },
    // main's loops yield through ASYNCIFY, so the first return of main is
    // at its first yield; this runtime does not end the program when main
    // truly returns later, so the page does it (exit runs onExit).
    postRun: () => {
      if (typeof Asyncify === 'undefined' || !Asyncify.currData) return;
      Asyncify.whenDone().then((status) => exit(status), () => {});
    },
    onAbort: (what) => {
      page.exitStatus = -1;
      print('flyarnd: the program stopped: ' + what, true);
      showStatus();
    },
  };

  // What keeps the program from starting (its files not fetched, say) is
  // said on the screen, not only in the browser's own console.
  window.addEventListener('error', (e) => {
    // "Script error." is all a browser tells of a script from elsewhere.
    if (page.exitStatus === null && e.message !== 'Script error.') print('flyarnd: ' + e.message, true);
  });
  window.addEventListener('load', layout);
  layout();
  showConsole();
  if (window.location.protocol === 'file:')
    print('flyarnd: open the page from a web server (scripts/web.sh --serve), not as a file', true);
  return page;
})();

var Module = FlyPage.module;
