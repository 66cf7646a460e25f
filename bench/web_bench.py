"""The page's figures, measured in headless Chromium on this machine:
  - size of index.wasm, index.js and index.html, raw and gzipped (-9);
  - page load to first frame: navigation start to the first picture drawn
    on the canvas, and to the title screen waiting for a key, over fresh
    loads of the page;
  - key to frame: a key's keydown event to the canvas drawn with its echo,
    over letters typed into a player's name (the first key, which also
    starts Web Audio, is measured apart);
  - tap to frame on a 390 x 844 touch screen: a tap on the key pad's
    Backspace to the canvas drawn without the letter typed before it;
  - the service worker on a warm load: loads to the title served by it
    against loads that bypass it (the browser's own cache and the server),
    taken in turns.

    /usr/bin/python3 bench/web_bench.py WEB_FOLDER [BEFORE_FOLDER]   (bash tools/web --bench)

With BEFORE_FOLDER (an earlier build of the page) its size and load are
measured the same way, for a before and after.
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
TAPS = 15
WARM_LOADS = 9
KEYS = "ABCDEFGHIJKLMNOPQRST"


def sizes(web):
    total_raw = total_zip = 0
    names = sorted(os.path.relpath(os.path.join(d, f), web) for d, _, fs in os.walk(web) for f in fs)
    for name in names:
        data = open(os.path.join(web, name), "rb").read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_zip += packed
        print("  %-30s %8d bytes, gzipped %7d" % (name, len(data), packed))
    print("  %-30s %8d bytes, gzipped %7d" % ("all", total_raw, total_zip))


def summary(values):
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    return "median %.1f ms, min %.1f, p90 %.1f, max %.1f (n=%d)" % (
        statistics.median(values), values[0], p90, values[-1], len(values))


def load_times(browser, url, loads=LOADS):
    first_frames, titles = [], []
    for _ in range(loads):
        browser.open("about:blank")
        browser.open(url)
        titles.append(browser.wait_for("Module.zabroState.firstWaitAt", 30, "the title's key wait"))
        first_frames.append(browser.evaluate("Module.zabroFrames.firstAt"))
    return first_frames, titles


def before(folder):
    print("== Before: page size")
    sizes(folder)
    with Server(folder) as server, Browser() as browser:
        browser.call("Page.enable")
        browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                     deviceScaleFactor=1, mobile=False)
        first_frames, titles = load_times(browser, server.url)
        print("== Before: page load (navigation start, served from 127.0.0.1)")
        print("  to the first frame: " + summary(first_frames))
        print("  to the title waiting for a key: " + summary(titles))


def taps_and_worker(server):
    with Browser() as browser:
        import web_device
        browser.call("Page.enable")
        web_device.phone(browser, web_device.PHONE)
        web_device.fresh_open(browser, server.url)
        browser.wait_for("Module.zabroPad.kind === 'line'", 30, "the name entry")
        timings = []
        for _ in range(TAPS):
            web_device.type_in_field(browser, "A")
            browser.evaluate("Module.zabroFrames.keyToFrame = []")
            web_device.tap(browser, "Backspace")
            timings.extend(browser.evaluate("Module.zabroFrames.keyToFrame"))
        print("== Tap to frame (a tap on the pad to the canvas drawn, 390 x 844 touch screen)")
        print("  " + summary(timings))

        # Warm loads: the service worker holds the build; in turns, loads
        # that go past it to the browser's cache and the server.
        web_device.desktop(browser)
        browser.call("Network.enable")
        browser.open(server.url)
        browser.wait_for("navigator.serviceWorker.controller !== null", 30, "the service worker")
        served, bypassed = [], []
        for _ in range(WARM_LOADS):
            for bypass, into in ((False, served), (True, bypassed)):
                browser.call("Network.setBypassServiceWorker", bypass=bypass)
                into.extend(load_times(browser, server.url, 1)[1])
        browser.call("Network.setBypassServiceWorker", bypass=False)
        print("== Warm load to the title, with and without the service worker")
        print("  served by the service worker: " + summary(served))
        print("  past it (browser cache, server): " + summary(bypassed))
        print("  the worker's cost: %+.1f%% of the median" %
              (100.0 * (statistics.median(served) / statistics.median(bypassed) - 1)))


def main():
    web = sys.argv[1]
    print("== Page size")
    sizes(web)
    if not find_chromium():
        print("skipped the timings: Chromium is not installed")
        return
    if len(sys.argv) > 2:
        before(sys.argv[2])
    with Server(web) as server:
        taps_and_worker(server)
    with Server(web) as server, Browser() as browser:
        browser.call("Page.enable")
        browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                     deviceScaleFactor=1, mobile=False)
        # The service worker is kept out: these are the page's first visits.
        browser.call("Network.enable")
        browser.call("Network.setBypassServiceWorker", bypass=True)
        first_frames, titles = load_times(browser, server.url)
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
