#!/usr/bin/env python3
"""The web page's unpaced frame rate beside the native headless build's.

    webbench.py BUILD PAGE [SECONDS]

Flies each view below in the page (headless Chromium, ?fps=0) for SECONDS
(default 3), reads the report line's frame count and rate, then flies the
same frames in BUILD's flyarnd-headless (the median rate of three runs) and
prints both. The camera holds the start view of each world, so that both
draw the same frames.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import web_page  # noqa: E402  (the WebDriver client and the local server)

VIEWS = [
    ("castle terrain, 320x200", []),
    ("castle terrain, 640x480", ["--mode", "101h"]),
    ("demo world, 320x200", ["--world", "demo.w3d"]),
]
REPORT = re.compile(r"(\d+) frames in +([\d.]+) seconds; FPS=([\d.]+)")


def address(options):
    pairs = [(options[i][2:], options[i + 1]) for i in range(0, len(options), 2)]
    # ?classic: the flythrough itself, not the page's explorer.
    return "?classic&" + "&".join("%s=%s" % pair for pair in pairs + [("fps", "0")])


def page_rate(driver, base, options, seconds):
    page = web_page.Page(driver)
    driver.open(base + address(options))
    page.wait("show the prompt", "return document.getElementById('console')"
              ".textContent.includes('Press any key')")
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
                                 env=dict(os.environ, FLY_SCRIPT=script.name), check=True)
            rates.append(float(REPORT.search(run.stdout).group(3)))
    return statistics.median(rates)


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: webbench.py BUILD PAGE [SECONDS]", file=sys.stderr)
        sys.exit(2)
    build, page_dir = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 3.0
    server = web_page.serve(page_dir)
    driver = web_page.WebDriver(web_page.find("chromedriver", "CHROMEDRIVER"),
                                web_page.find("chromium", "CHROMIUM"))
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    try:
        print("%-26s %8s %12s %14s %7s" % ("view", "frames", "page FPS", "headless FPS",
                                          "ratio"))
        for name, options in VIEWS:
            frames, page = page_rate(driver, base, options, seconds)
            native = native_rate(build, options, frames)
            print("%-26s %8d %12.0f %14.0f %7.1f" % (name, frames, page, native, native / page))
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
