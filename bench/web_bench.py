"""The page's figures, measured in headless Chromium on this machine:
  - size of index.wasm, index.js and index.html, raw and gzipped (-9);
  - page load to first frame: navigation start to the first picture drawn
    on the canvas, and to the title screen waiting for a key, over fresh
    loads of the page;
  - key to frame: a key's keydown event to the canvas drawn with its echo,
    over letters typed into a player's name (the first key, which also
    starts Web Audio, is measured apart).

    /usr/bin/python3 bench/web_bench.py WEB_FOLDER   (bash tools/web --bench)
"""
import gzip
import os
import statistics
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "tests"), os.path.join(here, "..", "tools")]

from web_browser import Browser, find_chromium  # noqa: E402
from web_serve import Server  # noqa: E402

LOADS = 7
KEYS = "ABCDEFGHIJKLMNOPQRST"


def sizes(web):
    total_raw = total_zip = 0
    for name in ("index.wasm", "index.js", "index.html"):
        data = open(os.path.join(web, name), "rb").read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_zip += packed
        print("  %-10s %8d bytes, gzipped %7d" % (name, len(data), packed))
    print("  %-10s %8d bytes, gzipped %7d" % ("all", total_raw, total_zip))


def summary(values):
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    return "median %.1f ms, min %.1f, p90 %.1f, max %.1f (n=%d)" % (
        statistics.median(values), values[0], p90, values[-1], len(values))


def main():
    web = sys.argv[1]
    print("== Page size")
    sizes(web)
    if not find_chromium():
        print("skipped the timings: Chromium is not installed")
        return
    with Server(web) as server, Browser() as browser:
        browser.call("Page.enable")
        browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                     deviceScaleFactor=1, mobile=False)
        first_frames, titles = [], []
        for _ in range(LOADS):
            browser.open("about:blank")
            browser.open(server.url)
            titles.append(browser.wait_for("Module.zabroState.firstWaitAt", 30, "the title's key wait"))
            first_frames.append(browser.evaluate("Module.zabroFrames.firstAt"))
        print("== Page load (navigation start, served from 127.0.0.1)")
        print("  to the first frame: " + summary(first_frames))
        print("  to the title waiting for a key: " + summary(titles))

        browser.wait_for("Module.zabroState.waitingForKey", 30, "the title to wait for a key")
        timings = []
        for key in KEYS:
            waits = browser.evaluate("Module.zabroState.keyWaits")
            browser.evaluate("Module.zabroFrames.keyToFrame = []")
            browser.key(key)
            browser.wait_for("Module.zabroState.waitingForKey && Module.zabroState.keyWaits > %d" % waits,
                             20, "the echo of " + key)
            timings.extend(browser.evaluate("Module.zabroFrames.keyToFrame"))
        print("== Key to frame (keydown to the canvas drawn)")
        print("  first key (starts Web Audio): %.1f ms" % timings[0])
        print("  other keys: " + summary(timings[1:]))


if __name__ == "__main__":
    main()
