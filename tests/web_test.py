"""The game in a real browser: headless Chromium opens the page from a
server on 127.0.0.1 and types an opening (two names, the credits, both
options, one draw). The canvas, scaled down to 640 x 350, must show what the
headless run of the same keys shows, and differ from the picture one key
earlier, so the comparison can fail. The draw must have been heard through a
running AudioContext. Alt+Enter must fill the screen without typing a key,
and Ctrl+Pause must end the game on the closing screen that the headless
run shows after Ctrl-Break. Nothing may reach the console as an error. The
opening typed again, the page reloaded and Yes answered to the question, the
canvas must show the screen from before the reload; a damaged journal must be
named on the page, kept aside and a new game started. Then the page without
WebAssembly, without Web Audio and opened as a file must say so.

    /usr/bin/python3 tests/web_test.py ZABRO_EXECUTABLE WEB_FOLDER

Exits 77 (ctest: skipped) with the reason where Chromium cannot be had.
"""
import os
import shutil
import signal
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
# Pixels that may differ after the page's smoothing and the scaling back. The
# board: a few dozen at sharp edges; one other name in the panel is ten times
# that. The text screen's one-pixel strokes lose more to the smoothing (about
# 1400 at this size); one line of other text is several times that.
LIMITS = {"board": 150, "resumed": 150, "closing": 2500}
KEY_TIMEOUT = 20
TIME_LIMIT = 170


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIPPED)


def fail(reason):
    print("FAILED: " + reason)
    sys.exit(1)


def script_text(keys):
    return "".join("{Enter}" if k == "Enter" else k for k in keys)


def headless_picture(zabro, keys, path, status=3):
    """status 3: the script ran out at a key wait; 0: the game ended."""
    run = subprocess.run([zabro, "--headless", "--seed", SEED, "--deck", DECK,
                          "--keys-text", script_text(keys), "--screenshot", path],
                         stdout=subprocess.DEVNULL, timeout=60)
    if run.returncode != status:
        fail("the headless run of %r ended with status %d, not %d"
             % (script_text(keys), run.returncode, status))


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


def compare_picture(browser, work, name, expected, earlier):
    """The picture on the page against the headless one and the one before it."""
    convert, compare = image_magick()
    # A notice may just have moved the canvas: let the page draw again first.
    browser.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
    # The picture's place on the page, from the canvas and the game's last frame.
    clip = browser.evaluate("""(() => {
        const box = Module.canvas.getBoundingClientRect(), picture = Module.zabroFrames.pictureRect;
        return {x: box.left + picture.x, y: box.top + picture.y,
                width: picture.width, height: picture.height}; })()""")
    shot = os.path.join(work, "page_" + name + ".png")
    scaled = os.path.join(work, "page_" + name + "_640x350.png")
    browser.screenshot(shot, clip)
    subprocess.run([convert, shot, "-resize", "640x350!", scaled], check=True, timeout=60)
    same, other = differing(compare, scaled, expected), differing(compare, scaled, earlier)
    limit = LIMITS[name]
    print("%s: picture %gx%g; pixels differing from the headless picture: %d (limit %d); "
          "from the one before: %d" % (name, clip["width"], clip["height"], same, limit, other))
    if same > limit:
        kept = tempfile.gettempdir()
        shutil.copy(shot, kept)
        shutil.copy(expected, os.path.join(kept, name + "_expected.png"))
        fail("the page does not show the headless picture (page_%s.png and %s_expected.png kept in %s)"
             % (name, name, kept))
    if other <= limit:
        fail("the comparison cannot tell %s from the picture before it" % name)


def check_opening(browser, url, zabro, work):
    expected = os.path.join(work, "expected.png")
    before = os.path.join(work, "before_draw.png")
    closing = os.path.join(work, "closing_expected.png")
    headless_picture(zabro, OPENING + [DRAW], expected)
    headless_picture(zabro, OPENING, before)
    headless_picture(zabro, OPENING + [DRAW, "{Break}"], closing, status=0)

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
    browser.wait_for("%s.soundingFrames > %d" % (audio, sounding), 5, "the draw to be heard")
    print("frames with sound before the draw: %d, after: %d"
          % (sounding, browser.evaluate(audio + ".soundingFrames")))
    compare_picture(browser, work, "board", expected, before)

    # Alt+Enter fills the screen and is no key for the game.
    waits = browser.evaluate("Module.zabroState.keyWaits")
    browser.key("Enter", browser.ALT)
    browser.wait_for("document.fullscreenElement && Module.zabroFrames.pictureRect.width == innerWidth",
                     10, "the picture to fill the screen")
    time.sleep(0.3)
    if browser.evaluate("Module.zabroState.keyWaits") != waits:
        fail("Alt+Enter reached the game as a key")
    browser.evaluate("document.exitFullscreen()")
    browser.wait_for("!document.fullscreenElement && Module.zabroFrames.pictureRect.width < innerWidth",
                     10, "the picture back in the page")

    # Ctrl+Pause ends the game at once; its closing screen stays.
    browser.key("Pause", browser.CTRL)
    browser.wait_for("Module.zabroState.ended", 10, "the game to end after Ctrl+Pause")
    status = browser.evaluate("Module.zabroState.status")
    if status != 0:
        fail("the game ended with status %s after Ctrl+Pause" % status)
    compare_picture(browser, work, "closing", closing, expected)
    errors = browser.errors()
    if errors:
        fail("the console had errors: %s" % errors)


def stored(browser, name):
    return browser.evaluate("localStorage.getItem(%r)" % ("zabro/" + name))


def check_resume(browser, url, zabro, work):
    """The journal in local storage: a reloaded page resumes where it was."""
    expected = os.path.join(work, "resume_expected.png")
    later = os.path.join(work, "resume_later.png")
    # A game with a card drawn (one without is not worth the question).
    played = OPENING + [DRAW]
    headless_picture(zabro, played, expected)
    headless_picture(zabro, played + [DRAW], later)
    # The game that Ctrl+Pause ended is filed as the last game.
    last = stored(browser, "last-game") or ""
    if stored(browser, "unfinished-game") is not None or not last.endswith("x{Break}"):
        fail("the ended game was not filed as the last game: last-game %r, unfinished-game %r"
             % (last, stored(browser, "unfinished-game")))

    browser.open(url + "?seed=%s&deck=%s" % (SEED, DECK))
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the title screen to wait for a key")
    for key in played:
        type_and_wait(browser, key)
    journal = stored(browser, "unfinished-game") or ""
    keys = "Ann{Enter}\nBob{Enter}\n{Enter}\nxyyx"
    if not (journal.startswith("{# zabro ") and "{# seed %s}\n{# deck %s}\n" % (SEED, DECK) in journal
            and journal.endswith(keys)):
        fail("the journal in local storage is %r, not the opening %r" % (journal, keys))
    # Reloaded without the address's settings: the journal has them.
    browser.open(url)
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the resume question")
    type_and_wait(browser, "y")
    compare_picture(browser, work, "resumed", expected, later)
    type_and_wait(browser, DRAW)
    if stored(browser, "unfinished-game") != journal + DRAW:
        fail("the resumed game's journal does not go on: %r" % stored(browser, "unfinished-game"))
    errors = browser.errors()
    if errors:
        fail("the console had errors: %s" % errors)

    damaged = "{# zabro 2.0}\n{# seed many}\nAnn"
    browser.evaluate("localStorage.setItem('zabro/unfinished-game', %r)" % damaged)
    browser.open(url)
    notice = "document.getElementById('notice').textContent"
    text = browser.wait_for("%s.includes('damaged') && Module.zabroState.waitingForKey && %s" % (notice, notice),
                            30, "a notice that the journal is damaged")
    print("a damaged journal: %s" % text)
    if stored(browser, "damaged-game") != damaged:
        fail("the damaged journal was not kept aside: %r" % stored(browser, "damaged-game"))
    type_and_wait(browser, "Enter")   # the notice's key: the title of a new game follows
    if browser.evaluate(notice):
        fail("the notice stays after the game's next key: %r" % browser.evaluate(notice))
    browser.evaluate("localStorage.clear()")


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


def check_from_file(browser, web):
    """The page opened as a file, where browsers do not let it load the program."""
    browser.open("file://" + os.path.abspath(os.path.join(web, "index.html")))
    notice = "document.getElementById('notice').textContent"
    text = browser.wait_for("%s.includes('web server') && %s" % (notice, notice), 10,
                            "a notice that the page needs a web server")
    print("opened as a file the page says: %s" % text)


def main():
    zabro, web = sys.argv[1], sys.argv[2]
    from web_browser import Browser, BrowserError, find_chromium
    from web_serve import Server
    import web_device

    if not find_chromium():
        skip("Chromium is not installed (bash tools/web --build installs it)")
    if not os.path.isfile(os.path.join(web, "index.html")):
        fail("no page in %s: build it with bash tools/web --build" % web)
    # Bounded, and Chromium goes with the test however the test ends (ctest
    # gives up after 180 s).
    def give_up(signum, frame):
        raise BrowserError("stopped by signal %d (the whole test may take %d s)" % (signum, TIME_LIMIT))
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(TIME_LIMIT)
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work, Server(web) as server:
        try:
            with Browser() as browser:
                for domain in ("Runtime", "Log", "Page"):
                    browser.call(domain + ".enable")
                browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768,
                             deviceScaleFactor=1, mobile=False)
                check_opening(browser, server.url, zabro, work)
                check_resume(browser, server.url, zabro, work)
                check_missing(browser, server.url, "delete window.WebAssembly;", "WebAssembly", False)
                check_missing(browser, server.url,
                              "delete window.AudioContext; delete window.webkitAudioContext;",
                              "Web Audio", True)
                check_from_file(browser, web)
                web_device.check_all(browser, server.url, zabro, web, work, compare_picture,
                                     headless_picture, Server)
        except (BrowserError, web_device.Failed) as error:
            fail(str(error))
    print("PASSED in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
