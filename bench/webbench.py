#!/usr/bin/env python3
"""The web page's unpaced speed beside the native headless build's.

    webbench.py [--repeats N] [--without ROADS] [--no-views] BUILD PAGE [SECONDS]

First the castle flight (bench/flights/castle.txt): flown N times (default
5) in a fresh page each (headless Chromium, ?classic&fps=0, the flight
handed to the page as FlyPage.flight) and in BUILD's bench/flybench (its
fast path, --without as flybench takes it). Prints the milliseconds a frame
of both (medians), their ratio, and where the page's frame went: the
engine's frame in WebAssembly, the palette conversion, the canvas upload
and the browser's turns. Then, unless --no-views, flies each view below in
the page for SECONDS (default 3), reads the report line's frame count and
rate, flies the same frames in BUILD's flyarnd-headless (the median rate of
three runs) and prints both; the camera holds the start view of each world,
so that both draw the same frames. The native programs run on the first
processor that this one may use: run it under taskset to pin both.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import web_page  # noqa: E402  (the WebDriver client and the local server)

FLIGHTS = [("castle flight, 320x200", os.path.join(HERE, "flights", "castle.txt"))]
VIEWS = [
    ("castle terrain, 320x200", []),
    ("castle terrain, 640x480", ["--mode", "101h"]),
    ("demo world, 320x200", ["--world", "demo.w3d"]),
]
REPORT = re.compile(r"(\d+) frames in +([\d.]+) seconds; FPS=([\d.]+)")
FAST_LINE = re.compile(r"^\s+fast\s+[\d.]+\s+[\d.]+\s+([\d.]+)\s*$", re.M)


def address(options):
    pairs = [(options[i][2:], options[i + 1]) for i in range(0, len(options), 2)]
    # ?classic: the flythrough itself, not the page's explorer.
    return "?classic&" + "&".join("%s=%s" % pair for pair in pairs + [("fps", "0")])


def one_processor():
    """Pins what runs next to the first processor this one may use."""
    first = min(os.sched_getaffinity(0))
    return lambda: os.sched_setaffinity(0, {first})


def start_page(driver, base, options):
    page = web_page.Page(driver)
    driver.open(base + address(options))
    page.wait("show the prompt", "return document.getElementById('console')"
              ".textContent.includes('Press any key')")
    return page


def read_flight(path):
    lines = []
    with open(path) as f:
        for text in f:
            text = text.strip()
            if text and not text.startswith("#"):
                lines.append([int(v) for v in text.split()[:3]])
    return lines


def page_flight(driver, base, lines):
    """One flight of `lines` in a fresh page: its flightTimes."""
    page = start_page(driver, base, [])
    driver.js("FlyPage.flight = arguments[0]", lines)
    driver.key("a", "KeyA", 65)
    page.wait("end", "return FlyPage.exitStatus !== null")
    times = driver.js("return FlyPage.flightTimes")
    if not times or times["frames"] != len(lines):
        web_page.fail("the page did not fly the flight: %r (console: %r)" %
                      (times, page.console()))
    return times


def native_flight(build, path, without):
    args = [os.path.abspath(os.path.join(build, "bench", "flybench")), "--modes", "320x200",
            "--repeats", "5", "--no-stages"] + (["--without", without] if without else []) + [path]
    run = subprocess.run(args, cwd=build, capture_output=True, text=True, check=True,
                         preexec_fn=one_processor())
    return float(FAST_LINE.search(run.stdout).group(1))


def page_rate(driver, base, options, seconds):
    page = start_page(driver, base, options)
    driver.key("a", "KeyA", 65)
    page.wait("start", "return FlyPage.presented > 0")
    time.sleep(seconds)
    driver.key("q", "KeyQ", 81)
    page.wait("end", "return FlyPage.exitStatus !== null")
    match = REPORT.search(page.console())
    if not match:
        web_page.fail("no report line: %r" % page.console())
    return int(match.group(1)), float(match.group(3))


def native_rate(build, options, frames):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as script:
        script.write("0 0 0\n" * frames)
        script.flush()
        rates = []
        for _ in range(3):
            run = subprocess.run([os.path.abspath(os.path.join(build, "flyarnd-headless"))] +
                                 options, cwd=build, capture_output=True, text=True,
                                 env=dict(os.environ, FLY_SCRIPT=script.name), check=True,
                                 preexec_fn=one_processor())
            rates.append(float(REPORT.search(run.stdout).group(3)))
    return statistics.median(rates)


def flights(driver, base, args):
    print("%-26s %8s %14s %16s %7s" % ("flight", "frames", "page ms/frame",
                                       "native ms/frame", "ratio"))
    for name, path in FLIGHTS:
        lines = read_flight(path)
        runs = sorted((page_flight(driver, base, lines) for _ in range(args.repeats)),
                      key=lambda t: t["ms"])
        median = runs[len(runs) // 2]
        page = median["ms"] / len(lines)
        native = native_flight(args.build, path, args.without)
        print("%-26s %8d %14.4f %16.4f %7.2f" % (name, len(lines), page, native, page / native))
        convert, upload, rest = median["convertMs"], median["uploadMs"], median["restMs"]
        engine = median["ms"] - convert - upload - rest
        print("  the page's frame (median of %d, min %.4f, max %.4f): engine %.4f, palette "
              "conversion %.4f, canvas upload %.4f, browser's turns %.4f" %
              (len(runs), runs[0]["ms"] / len(lines), runs[-1]["ms"] / len(lines),
               engine / len(lines), convert / len(lines), upload / len(lines),
               rest / len(lines)))


def views(driver, base, args):
    print("%-26s %8s %12s %14s %7s" % ("view", "frames", "page FPS", "headless FPS", "ratio"))
    for name, options in VIEWS:
        frames, page = page_rate(driver, base, options, args.seconds)
        native = native_rate(args.build, options, frames)
        print("%-26s %8d %12.0f %14.0f %7.1f" % (name, frames, page, native, native / page))


def main():
    parser = argparse.ArgumentParser(prog="webbench.py")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--without", default="")
    parser.add_argument("--no-views", action="store_true")
    parser.add_argument("build")
    parser.add_argument("page")
    parser.add_argument("seconds", type=float, nargs="?", default=3.0)
    args = parser.parse_args()
    if args.repeats < 1:
        parser.error("--repeats must be at least 1")
    server = web_page.serve(args.page)
    driver = web_page.WebDriver(web_page.find("chromedriver", "CHROMEDRIVER"),
                                web_page.find("chromium", "CHROMIUM"))
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    try:
        flights(driver, base, args)
        if not args.no_views:
            views(driver, base, args)
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
