"""The game in a real browser: headless Chromium opens the page from a
server on 127.0.0.1 and types an opening (two names, the credits, both
options, one draw). The canvas, scaled down to 640 x 350, must show what the
headless run of the same keys shows, and differ from the picture one key
earlier, so the comparison can fail. The draw must have been heard through a
running AudioContext, and nothing may reach the console as an error. Then
the page without WebAssembly and without Web Audio must say so.

    /usr/bin/python3 tests/web_test.py ZABRO_EXECUTABLE WEB_FOLDER

Exits 77 (ctest: skipped) with the reason where Chromium cannot be had.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "tools")]

SKIPPED = 77
SEED, DECK = "5", "10"
# The first card is a 3: with every token in START it cannot move, so the
# turn passes at once and the game waits for BOB to draw.
OPENING = ["A", "n", "n", "Enter", "B", "o", "b", "Enter", "Enter", "x", "y", "y"]
DRAW = "x"
# A few dozen pixels at sharp edges; one other name in the panel is ten times that.
LIMIT = 150
KEY_TIMEOUT = 20


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIPPED)


def fail(reason):
    print("FAILED: " + reason)
    sys.exit(1)


def script_text(keys):
    return "".join("{Enter}" if k == "Enter" else k for k in keys)


def headless_picture(zabro, keys, path):
    run = subprocess.run([zabro, "--headless", "--seed", SEED, "--deck", DECK,
                          "--keys-text", script_text(keys), "--screenshot", path],
                         stdout=subprocess.DEVNULL, timeout=60)
    if run.returncode != 3:
        fail("the headless run of %r did not stop at a key wait (status %d)"
             % (script_text(keys), run.returncode))


def image_magick():
    convert = shutil.which("convert-im6.q16") or shutil.which("convert-im6") or shutil.which("convert")
    compare = shutil.which("compare")
    if not convert or not compare:
        fail("ImageMagick is not installed (apt-get install imagemagick)")
    return convert, compare


def differing(compare, a, b):
    run = subprocess.run([compare, "-metric", "AE", "-fuzz", "35%", a, b, "null:"],
                         capture_output=True, text=True, timeout=60)
    return int(float(run.stderr.split()[0]))


def type_and_wait(browser, key):
    """Types one key, then waits until the game is back at a key wait."""
    waits = browser.evaluate("Module.zabroState.keyWaits")
    browser.key(key)
    browser.wait_for("Module.zabroState.waitingForKey && Module.zabroState.keyWaits > %d" % waits,
                     KEY_TIMEOUT, "the game to read %r and wait for the next key" % key)


def check_opening(browser, url, zabro, work):
    convert, compare = image_magick()
    expected = os.path.join(work, "expected.png")
    before = os.path.join(work, "before_draw.png")
    headless_picture(zabro, OPENING + [DRAW], expected)
    headless_picture(zabro, OPENING, before)

    browser.open(url + "?seed=%s&deck=%s" % (SEED, DECK))
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the title screen to wait for a key")
    for key in OPENING:
        type_and_wait(browser, key)
    audio = "Module.zabroAudio"
    if browser.evaluate(audio + ".context.state") != "running":
        fail("the AudioContext is not running after the first keys")
    sounding = browser.evaluate(audio + ".soundingFrames")
    type_and_wait(browser, DRAW)
    # The draw's tones are heard a little after they are made.
    heard = browser.wait_for("%s.soundingFrames > %d" % (audio, sounding), 5, "the draw to be heard")
    print("frames with sound before the draw: %d, after: %d" % (sounding, browser.evaluate(audio + ".soundingFrames")))

    # The picture's place on the page, from the canvas and the game's last frame.
    clip = browser.evaluate("""(() => {
        const box = Module.canvas.getBoundingClientRect(), picture = Module.zabroFrames.pictureRect;
        return {x: box.left + picture.x, y: box.top + picture.y,
                width: picture.width, height: picture.height}; })()""")
    shot = os.path.join(work, "page.png")
    scaled = os.path.join(work, "page_640x350.png")
    browser.screenshot(shot, clip)
    subprocess.run([convert, shot, "-resize", "640x350!", scaled], check=True, timeout=60)
    same, other = differing(compare, scaled, expected), differing(compare, scaled, before)
    print("picture %gx%g; pixels differing from the headless picture: %d (limit %d); "
          "from the one before the draw: %d" % (clip["width"], clip["height"], same, LIMIT, other))
    if same > LIMIT:
        kept = tempfile.gettempdir()
        shutil.copy(shot, kept)
        shutil.copy(expected, kept)
        fail("the page does not show the headless picture (page.png and expected.png kept in %s)" % kept)
    if other <= LIMIT:
        fail("the comparison cannot tell the pictures before and after the draw apart")
    errors = browser.errors()
    if errors:
        fail("the console had errors: %s" % errors)


def check_missing(browser, url, hide, expected_notice, plays):
    """The page in a browser that lacks what hide removes."""
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=hide)["identifier"]
    try:
        browser.open(url)
        notice = "document.getElementById('notice').textContent"
        if plays:
            browser.wait_for("Module.zabroState.waitingForKey", 30, "the game to start without " + expected_notice)
            type_and_wait(browser, "A")  # the first key is when sound would start
        text = browser.wait_for("%s.includes(%r) && %s" % (notice, expected_notice, notice), 10,
                                "a notice that names %s" % expected_notice)
        print("without %s the page says: %s" % (expected_notice, text))
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)


def main():
    zabro, web = sys.argv[1], sys.argv[2]
    from web_browser import Browser, BrowserError, find_chromium
    from web_serve import Server

    if not find_chromium():
        skip("Chromium is not installed (bash tools/web --build installs it)")
    if not os.path.isfile(os.path.join(web, "index.html")):
        fail("no page in %s: build it with bash tools/web --build" % web)
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work, Server(web) as server:
        try:
            with Browser() as browser:
                for domain in ("Runtime", "Log", "Page"):
                    browser.call(domain + ".enable")
                browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                             deviceScaleFactor=1, mobile=False)
                check_opening(browser, server.url, zabro, work)
                check_missing(browser, server.url, "delete window.WebAssembly;", "WebAssembly", False)
                check_missing(browser, server.url,
                              "delete window.AudioContext; delete window.webkitAudioContext;",
                              "Web Audio", True)
        except BrowserError as error:
            fail(str(error))
    print("PASSED in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
