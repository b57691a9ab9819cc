#!/usr/bin/env python3
"""The flythrough's web page in headless Chromium, against the headless build.

    web_page.py BUILD PAGE

BUILD is the native release build folder (flyarnd-headless and the data
files), PAGE the folder scripts/web.sh wrote. The page is served from
localhost and driven through ChromeDriver (WebDriver, with the DevTools
protocol's input events for the keys and the pointer). It must show the
console's two lines, start on a key, show the start view exactly as the
headless frame 0 through the palette, fly on through Shift and F12, turn
exactly as the headless flight after the same mickeys, move while the right
button is held (to a frame of the headless flight that flies on from
there), release and capture the pointer again on Ctrl+F10 and fly on, and
end on a key with the report line, all of it with ?classic (the flythrough
as it is); a flight handed to the page as a benchmark does (FlyPage.flight)
must end on its last frame, the headless one. Options come through the page's address:
?classic&world=demo.w3d&mode=101h must start as the headless build with
those options does, and an option that the command line refuses must be
refused on the page with the same line. Without ?classic the page flies the
explorer over the demo world: it has a heading, starts on a click, flies
while W is held and stands after its release, Esc lets the pointer go and
pauses without ending, a click goes on, q ends, "Fly again" flies a second
time, and no uncaught error reaches the page; W held two seconds flies
--speed units a second at ?fps=30, 0 and the browser's pace (read from the
status line in the canvas), and arrows, F1, P and letters do not end it; ?help shows the usage whole
without the desktop's options. A screenshot of the page in flight is left
in PAGE/../web_page.png.
Needs Debian's chromium and chromium-driver: their absence fails the test.
"""
import base64
import functools
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

TIMEOUT = 20  # seconds for any one thing the page must do


def fail(what):
    print("web_page: FAIL: " + what, file=sys.stderr)
    sys.exit(1)


def find(program, variable):
    """The program that `variable` names, else the one on PATH; its absence fails."""
    path = os.environ.get(variable) or shutil.which(program)
    if not path:
        fail("%s is needed (scripts/bootstrap.sh installs it; %s names another)" %
             (program, variable))
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """Just enough of a WebDriver client for one headless Chromium session."""

    def __init__(self, driver, browser):
        self.base = "http://127.0.0.1:%d" % free_port()
        port = self.base.rsplit(":", 1)[1]
        self.proc = subprocess.Popen([driver, "--port=" + port], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.session = None
        deadline = time.time() + TIMEOUT
        while True:
            try:
                self.call("GET", "/status")
                break
            except OSError:
                if time.time() > deadline:
                    self.quit()
                    fail("chromedriver did not answer")
                time.sleep(0.05)
        # Without the background-networking flags Chromium keeps trying hosts
        # that a closed network refuses; as root it only starts unsandboxed.
        args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-dev-shm-usage", "--window-size=960,780"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        options = {"binary": browser, "args": args}
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome",
                                                 "goog:chromeOptions": options}}}
        try:
            self.session = self.call("POST", "/session", caps)["value"]["sessionId"]
        except urllib.error.HTTPError as e:
            self.quit()
            try:
                why = json.loads(e.read())["value"]["message"].splitlines()[0]
            except (ValueError, KeyError, IndexError):
                why = "HTTP %d" % e.code
            fail("%s did not start: %s" % (browser, why))

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as reply:
            return json.loads(reply.read())

    def command(self, method, path, body=None):
        return self.call(method, "/session/%s%s" % (self.session, path), body)["value"]

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def js(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def devtools(self, cmd, params):
        return self.command("POST", "/goog/cdp/execute", {"cmd": cmd, "params": params})

    def key(self, key, code, keycode, modifiers=0):
        """A key pressed and released; modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift held."""
        for kind in ("keyDown", "keyUp"):
            params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": keycode,
                      "modifiers": modifiers}
            if kind == "keyDown" and len(key) == 1:
                params["text"] = key
            self.devtools("Input.dispatchKeyEvent", params)

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.devtools("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": button, "buttons": buttons,
                                                   "clickCount": 1 if button != "none" else 0})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.command("GET", "/screenshot")))

    def quit(self):
        try:
            if self.session:
                self.call("DELETE", "/session/" + self.session)
        except OSError:
            pass
        finally:
            self.proc.terminate()
            self.proc.wait()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def headless_flight(build, lines, folder, args=()):
    """Flies `lines` headless with `args`; returns its standard output, the frames and the palette."""
    script = os.path.join(folder, "flight.txt")
    with open(script, "w") as f:
        f.write("".join("%d %d %d\n" % line for line in lines))
    env = dict(os.environ, FLY_SCRIPT=script, FLY_CAPTURE=folder)
    run = subprocess.run([os.path.abspath(os.path.join(build, "flyarnd-headless"))] + list(args),
                         cwd=build,
                         env=env, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("flyarnd-headless: exit %d: %s" % (run.returncode, run.stderr.strip()))
    frames = []
    for k in range(len(lines)):
        with open(os.path.join(folder, "frame_%05d.raw" % k), "rb") as f:
            frames.append(f.read())
    with open(os.path.join(folder, "palette.raw"), "rb") as f:
        palette = f.read()
    return run.stdout, frames, palette


def refusal(build, args):
    """The line with which the headless build refuses `args`, as the page names itself."""
    run = subprocess.run([os.path.abspath(os.path.join(build, "flyarnd-headless"))] + args,
                         cwd=build, capture_output=True, text=True, timeout=60)
    if run.returncode != 2:
        fail("flyarnd-headless %s: exit %d, not 2" % (" ".join(args), run.returncode))
    line = run.stderr.strip()
    if not line.startswith("flyarnd-headless: "):
        fail("flyarnd-headless %s: the line does not name the program: %r" % (" ".join(args), line))
    return "flyarnd: " + line[len("flyarnd-headless: "):]


def through_dac(frame, palette):
    """A frame of palette indexes as RGB bytes, each 6-bit value widened as the DAC shows it."""
    rgb = bytes(((v << 2) | (v >> 4)) for v in palette)
    return b"".join(rgb[i * 3:i * 3 + 3] for i in frame)


CANVAS_RGB = """
const c = document.getElementById('canvas');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let s = '';
for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
return [c.width, c.height, btoa(s)];
"""


class Page:
    def __init__(self, driver):
        self.d = driver

    def wait(self, what, script, *args):
        deadline = time.time() + TIMEOUT
        while True:
            value = self.d.js(script, *args)
            if value:
                return value
            if time.time() > deadline:
                fail("the page did not %s (console: %r)" % (what, self.console()))
            time.sleep(0.02)

    def console(self):
        return self.d.js("return document.getElementById('console').textContent")

    def presented(self):
        return self.d.js("return FlyPage.presented")

    def frames_pass(self, count):
        """Waits until `count` more frames were put into the canvas."""
        until = self.presented() + count
        self.wait("present %d more frames" % count, "return FlyPage.presented >= arguments[0]",
                  until)

    def canvas(self):
        width, height, data = self.d.js(CANVAS_RGB)
        return width, height, base64.b64decode(data)

    def expect_frame(self, what, frame, palette, size=(320, 200)):
        width, height, rgb = self.canvas()
        if (width, height) != size:
            fail("%s: the canvas is %dx%d, not %dx%d" % ((what, width, height) + size))
        want = through_dac(frame, palette)
        if rgb != want:
            wrong = sum(1 for i in range(0, len(want), 3) if rgb[i:i + 3] != want[i:i + 3])
            fail("%s: %d of %d pixels differ from the headless frame" % (what, wrong,
                                                                          width * height))


def click(d, selector):
    """A click of the left button in the middle of the element `selector`."""
    x, y = d.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                "return [r.x + r.width / 2, r.y + r.height / 2];", selector)
    d.mouse("mousePressed", x, y, "left", 1)
    d.mouse("mouseReleased", x, y, "left", 0)


def hold(d, key, code, keycode, kind):
    params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": keycode}
    if kind == "keyDown":
        params["text"] = key
    d.devtools("Input.dispatchKeyEvent", params)


def explorer_page(d, p, base, page_dir):
    """The page without options: the explorer over the demo world."""
    shown = "return document.getElementById(arguments[0]).classList.contains('shown')"
    d.open(base)
    heading = d.js("return document.querySelector('header').textContent")
    if "flyarnd" not in heading or "3D engine" not in heading:
        fail("the page has no heading that says what it is: %r" % heading)
    p.wait("offer a click to start", shown, "start")
    p.wait("show the prompt", "return document.getElementById('console').textContent"
           ".includes('Press any key')")
    for flight in (1, 2):
        click(d, "#start button")
        p.wait("start flight %d on a click" % flight, "return document.getElementById('screen')"
               ".classList.contains('graphics') && FlyPage.presented > 0")
        p.wait("capture the pointer in flight %d" % flight,
               "return document.pointerLockElement !== null")
        p.frames_pass(3)
        before = p.canvas()
        hold(d, "w", "KeyW", 87, "keyDown")
        p.frames_pass(20)
        hold(d, "w", "KeyW", 87, "keyUp")
        if p.canvas() == before:
            fail("flight %d: W held did not fly" % flight)
        if flight == 1:
            d.screenshot(os.path.join(os.path.dirname(os.path.abspath(page_dir)),
                                      "web_page_explorer.png"))
        d.key("Escape", "Escape", 27)
        p.wait("let the pointer go on Esc", "return document.pointerLockElement === null")
        p.frames_pass(3)
        paused = p.canvas()
        p.frames_pass(5)
        if FlyPage_ended(d) or p.canvas() != paused:
            fail("flight %d: Esc ended the flight or it did not pause" % flight)
        click(d, "#canvas")
        p.wait("take the pointer back on a click", "return document.pointerLockElement !== null")
        d.key("q", "KeyQ", 81)
        p.wait("end flight %d on q" % flight, "return FlyPage.exitStatus !== null")
        if d.js("return FlyPage.exitStatus") != 0:
            fail("flight %d ended with status %s" % (flight, d.js("return FlyPage.exitStatus")))
        p.wait("offer to fly again", shown, "again")
        if flight == 1:
            click(d, "#again button")
            p.wait("start afresh", "return FlyPage.flights === 2 && FlyPage.exitStatus === null")
            p.wait("offer a click to start again", shown, "start")
    errors = d.js("return FlyPage.errors")
    if errors:
        fail("%d uncaught errors in the page" % errors)

    d.open(base + "?help")
    p.wait("show ?help as a page", "return document.getElementById('screen')"
           ".classList.contains('document')")
    text = d.js("return document.getElementById('document').textContent")
    for want in ("--explore", "--speed", "--mode", "--help", "?classic"):
        if want not in text:
            fail("?help lacks %s: %r" % (want, text))
    for unwanted in ("--record", "--gif", "--data", "Keys of the window", "usage: "):
        if unwanted in text:
            fail("?help shows %r, a part of the desktop's program" % unwanted)


def glyphs():
    """The engine's font from its source: a tuple of seven rows of five bits a character."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "platform", "glyphs.cpp")) as f:
        rows = re.findall(r'^    \{((?:"[.#]{5}",? ?){7})\}', f.read(), re.M)
    if len(rows) != 95:
        fail("platform/glyphs.cpp: %d glyphs, not 95" % len(rows))
    return {tuple(re.findall(r"[.#]{5}", r)): chr(32 + i) for i, r in enumerate(rows)}


def status_view(p, font):
    """The view of the status line in the canvas: its second row, read in the font."""
    width, _, rgb = p.canvas()
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    ink = max((pixel(x, y) for y in range(12, 20) for x in range(4, 316)), key=sum)
    text = ""
    for col in range(52):
        cell = tuple("".join("#" if pixel(4 + col * 6 + x, 12 + y) == ink else "."
                             for x in range(5)) for y in range(7))
        text += font.get(cell, "?")
    return text.strip()


def explorer_speed(d, p, base):
    """W held two seconds in the page flies --speed units a second at ?fps=30, 0 and the
    browser's own pace; arrows, F1, P and letters do not end the flight."""
    font = glyphs()
    for fps in ("30", "0", None):
        options = "?speed=500&no-floor&view=0,-600,-700,0,0,0" + ("&fps=" + fps if fps else "")
        d.open(base + options)
        p.wait("show the prompt for %s" % options, "return document.getElementById('console')"
               ".textContent.includes('Press any key')")
        click(d, "#start button")
        p.wait("start %s" % options, "return FlyPage.presented > 0")
        p.frames_pass(3)
        start = time.time()
        hold(d, "w", "KeyW", 87, "keyDown")
        time.sleep(2)
        held = time.time() - start
        hold(d, "w", "KeyW", 87, "keyUp")
        d.key("Tab", "Tab", 9)
        p.frames_pass(3)
        view = status_view(p, font)
        words = view.split()
        if len(words) != 7 or words[0] != "--view":
            fail("%s: the status line reads %r" % (options, view))
        flown = float(words[3]) + 700
        if abs(flown - 500 * held) > 0.05 * 500 * held:
            fail("%s: W held for %.3f s flew %.1f units, not 500 a second" % (options, held, flown))
        for key, code, keycode in (("ArrowUp", "ArrowUp", 38), ("ArrowLeft", "ArrowLeft", 37),
                                   ("F1", "F1", 112), ("p", "KeyP", 80), ("p", "KeyP", 80),
                                   ("x", "KeyX", 88), ("F1", "F1", 112)):
            d.key(key, code, keycode)
        p.frames_pass(3)
        if FlyPage_ended(d):
            fail("%s: arrows, F1, P or a letter ended the flight" % options)
        d.key("q", "KeyQ", 81)
        p.wait("end on q", "return FlyPage.exitStatus !== null")
        print("web_page: %s: W held for %.3f s flew %.1f units" % (options, held, flown))


def FlyPage_ended(d):
    return d.js("return FlyPage.exitStatus") is not None


def main():
    if len(sys.argv) != 3:
        print("usage: web_page.py BUILD PAGE", file=sys.stderr)
        sys.exit(2)
    build, page_dir = sys.argv[1], sys.argv[2]
    browser, driver = find("chromium", "CHROMIUM"), find("chromedriver", "CHROMEDRIVER")
    if not os.path.isfile(os.path.join(page_dir, "flyarnd.wasm")):
        fail("%s has no flyarnd.wasm (scripts/web.sh builds the page)" % page_dir)

    # The headless flight the page must match: the start view, a turn of
    # (35, -9) mickeys (right and down), then the right button held.
    turn = (35, -9)
    ahead = 200
    with tempfile.TemporaryDirectory() as folder:
        lines = [(0, 0, 0), (turn[0], turn[1], 0)] + [(0, 0, 2)] * ahead
        stdout, frames, palette = headless_flight(build, lines, folder)
    prompt = stdout.splitlines()[:2]
    # The demo world in the 640x480 mode, as the address asks for it.
    options = ["--world", "demo.w3d", "--mode", "101h"]
    with tempfile.TemporaryDirectory() as folder:
        _, demo_frames, demo_palette = headless_flight(build, [(0, 0, 0)], folder, options)
    with tempfile.TemporaryDirectory() as folder:
        _, harbour_frames, harbour_palette = headless_flight(build, [(0, 0, 0)], folder,
                                                             ["--world", "harbour.w3d"])

    server = serve(page_dir)
    d = WebDriver(driver, browser)
    try:
        p = Page(d)
        d.open("http://127.0.0.1:%d/?classic" % server.server_address[1])
        p.wait("show the prompt", "return document.getElementById('console').textContent"
               ".includes('Press any key')")
        if p.console().splitlines() != prompt:
            fail("the console shows %r, the headless build %r" % (p.console(), prompt))
        # The pointer's position before the capture: moves are measured from it.
        x, y = 480, 300
        d.mouse("mouseMoved", x, y)

        d.key("a", "KeyA", 65)
        p.wait("switch to graphics", "return document.getElementById('screen')"
               ".classList.contains('graphics') && FlyPage.presented > 0")
        p.wait("capture the pointer", "return document.pointerLockElement !== null")
        p.frames_pass(2)
        p.expect_frame("the start view", frames[0], palette)

        # A modifier alone and the host's screenshot key never end the flight.
        d.key("Shift", "ShiftLeft", 16)
        d.key("F12", "F12", 123)
        p.frames_pass(3)
        if not d.js("return document.getElementById('screen').classList.contains('graphics')"):
            fail("Shift or F12 ended the flight")

        # Two units a mickey, the last unit sent alone: the remainder must carry.
        x, y = x + 2 * turn[0], y + 2 * turn[1]
        d.mouse("mouseMoved", x - 1, y)
        d.mouse("mouseMoved", x, y)
        p.frames_pass(3)
        p.expect_frame("after a turn of %d, %d mickeys" % turn, frames[1], palette)

        d.mouse("mousePressed", x, y, "right", 2)
        p.frames_pass(8)
        d.mouse("mouseReleased", x, y, "right", 0)
        p.frames_pass(3)
        d.screenshot(os.path.join(os.path.dirname(os.path.abspath(page_dir)), "web_page.png"))
        _, _, rgb = p.canvas()
        steps = [k for k in range(1, ahead + 1) if rgb == through_dac(frames[1 + k], palette)]
        if not steps:
            fail("with the right button held the view is no frame of the headless flight")
        if steps[0] >= ahead:
            fail("the right button flew on past the headless flight's %d steps" % ahead)

        # Ctrl+F10 releases the pointer and captures it again, and the flight
        # goes on. (The browser may drop the motion of the first event after
        # a capture, so the exact turn above comes before it.)
        d.key("F10", "F10", 121, 2)
        p.wait("release the pointer on Ctrl+F10", "return document.pointerLockElement === null")
        d.key("F10", "F10", 121, 2)
        p.wait("capture the pointer again", "return document.pointerLockElement !== null")
        p.frames_pass(3)
        if not d.js("return document.getElementById('screen').classList.contains('graphics')"):
            fail("Ctrl+F10 ended the flight")

        d.key("q", "KeyQ", 81)
        p.wait("end the program", "return FlyPage.exitStatus !== null")
        status = d.js("return FlyPage.exitStatus")
        report = p.console().strip()
        if status != 0 or not re.fullmatch(r"\d+ frames in +\d+\.\d{3} seconds; FPS=\d+\.\d+",
                                           report):
            fail("the program ended with status %s and the console %r" % (status, report))

        # A benchmark's flight (FlyPage.flight): a line a frame to the mouse,
        # as FLY_SCRIPT plays it, then the end; the last frame is the
        # headless build's.
        flight = [list(line) for line in lines[:12]]
        d.open("http://127.0.0.1:%d/?classic" % server.server_address[1])
        p.wait("show the prompt for the flight", "return document.getElementById('console')"
               ".textContent.includes('Press any key')")
        d.js("FlyPage.flight = arguments[0]", flight)
        d.key("a", "KeyA", 65)
        p.wait("fly the page's flight", "return FlyPage.exitStatus !== null")
        flown = d.js("return FlyPage.flightTimes")
        if not flown or flown["frames"] != len(flight) or \
                not p.console().strip().startswith("%d frames in" % len(flight)):
            fail("the page's flight: %r, the console %r" % (flown, p.console()))
        p.expect_frame("the last frame of the page's flight", frames[len(flight) - 1], palette)

        # Options in the address: the demo world in a VBE mode; the harbour,
        # packed beside it.
        for search, what, frame, colours, size in [
                ("world=demo.w3d&mode=101h", "the demo world at 640x480", demo_frames[0],
                 demo_palette, (640, 480)),
                ("world=harbour.w3d", "the harbour", harbour_frames[0], harbour_palette,
                 (320, 200))]:
            d.open("http://127.0.0.1:%d/?classic&%s" % (server.server_address[1], search))
            p.wait("show the prompt with ?" + search, "return document.getElementById('console')"
                   ".textContent.includes('Press any key')")
            d.key("a", "KeyA", 65)
            p.wait("start " + what, "return FlyPage.presented > 0")
            p.frames_pass(2)
            p.expect_frame(what, frame, colours, size)
            d.key("q", "KeyQ", 81)
            p.wait("end the flight of " + what, "return FlyPage.exitStatus !== null")

        # A refused option in the address: the command line's line and status.
        refused = refusal(build, ["--mode", "12h"])
        d.open("http://127.0.0.1:%d/?mode=12h" % server.server_address[1])
        p.wait("refuse ?mode=12h", "return FlyPage.exitStatus !== null")
        shown = p.console().strip().replace("\n", "")  # the text mode wraps at 80 columns
        status = d.js("return FlyPage.exitStatus")
        if status != 2 or shown != refused:
            fail("?mode=12h: status %s and %r, the command line gives 2 and %r" %
                 (status, shown, refused))
        # Files in the address that are not the page's own: refused on the
        # page, never opened (/dev/tty would ask for input in a modal prompt).
        for search, line in [
                ("world=/dev/tty", 'flyarnd: --world: "/dev/tty" is not a file of this page '
                                   '(a name such as demo.w3d)'),
                ("world=dev/tty&mode=101h", 'flyarnd: --world: "dev/tty" is not a file of this '
                                            'page (a name such as demo.w3d)'),
                ("data=/dev", 'flyarnd: --data: "/dev" is not this page\'s folder of data '
                              'files (".")')]:
            d.open("http://127.0.0.1:%d/?%s" % (server.server_address[1], search))
            p.wait("refuse ?" + search, "return FlyPage.exitStatus !== null")
            shown = p.console().strip().replace("\n", "")
            status = d.js("return FlyPage.exitStatus")
            if status != 2 or shown != line:
                fail("?%s: status %s and %r, expected 2 and %r" % (search, status, shown, line))
        explorer_page(d, p, "http://127.0.0.1:%d/" % server.server_address[1], page_dir)
        explorer_speed(d, p, "http://127.0.0.1:%d/" % server.server_address[1])
        print("web_page: prompt, start view, turn, %d steps ahead, the report line (%s), "
              "a benchmark's flight, the demo world at 640x480, the harbour, a refused option, files not the page's own, "
              "the explorer's page and ?help" %
              (steps[0], report))
    finally:
        d.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
