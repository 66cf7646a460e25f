"""The page on a phone, offline and for a screen reader, driven by the browser
test (tests/web_test.py): a whole game by taps on a 390 x 844 touch screen,
its closing screen the headless run's of the same keys; the key pad's
buttons at each kind of prompt; the layouts in portrait and landscape; the
manifest and the service worker, and a start with the network off; the live
region and the canvas's name in the accessibility tree; and the page's faults
(accented names, two tabs, a refused journal, a missing program)."""
import json
import os
import shutil
import time

SEED, DECK = "5", "10"
KEY_TIMEOUT = 20
PHONE, LANDSCAPE, TABLET = (390, 844), (844, 390), (820, 1180)
# What each tap types, as a key script writes it.
SCRIPT_OF = {"Draw": " ", "Continue": " ", "Enter": "{Enter}", "Backspace": "{Backspace}",
             "Add computer player": "{Tab}", "Quit": "{F2}", "Sound": "{F1}"}


class Failed(Exception):
    pass


def phone(browser, size):
    browser.call("Emulation.setDeviceMetricsOverride", width=size[0], height=size[1], deviceScaleFactor=2,
                 mobile=True, screenOrientation={"type": "portraitPrimary" if size[1] > size[0]
                                                 else "landscapePrimary", "angle": 0 if size[1] > size[0] else 90})
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    browser.call("Emulation.setEmitTouchEventsForMouse", enabled=True, configuration="mobile")


def desktop(browser):
    browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
    browser.call("Emulation.setEmitTouchEventsForMouse", enabled=False)
    browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)


def offered(browser):
    """The pad's kind of prompt and its buttons' labels, as the page shows them."""
    return browser.evaluate("""(() => ({kind: Module.zabroPad.kind,
        labels: [...document.querySelectorAll('#pad-keys button')].map(b => b.textContent),
        typing: !document.getElementById('pad-text').hidden}))()""")


def tap_at(browser, box):
    x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
    browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def box_of(browser, where, label):
    box = browser.evaluate("""(() => {
        const b = [...document.querySelectorAll(%s)].find(b => b.textContent === %s && b.offsetParent);
        if (!b) return null;
        const r = b.getBoundingClientRect();
        return {x: r.left, y: r.top, width: r.width, height: r.height}; })()""" % (json.dumps(where),
                                                                                  json.dumps(label)))
    if not box:
        raise Failed("no %r button in %s (offered: %s)" % (label, where, offered(browser)))
    return box


def waits(browser):
    return browser.evaluate("Module.zabroState.keyWaits")


def wait_again(browser, before, what):
    browser.wait_for("(Module.zabroState.waitingForKey && Module.zabroState.keyWaits > %d) || Module.zabroState.ended"
                     % before, KEY_TIMEOUT, what)


def tap(browser, label, where="#pad-keys button"):
    before = waits(browser)
    tap_at(browser, box_of(browser, where, label))
    wait_again(browser, before, "the game to take the tap on %r" % label)


def type_in_field(browser, text):
    """Text typed with the device's keyboard into the pad's text field."""
    tap_at(browser, box_of_field(browser))
    if not browser.evaluate("document.activeElement.id === 'pad-text'"):
        raise Failed("a tap on the text field does not focus it")
    before = waits(browser)
    browser.call("Input.insertText", text=text)
    wait_again(browser, before, "the game to read %r" % text)


def box_of_field(browser):
    return browser.evaluate("""(() => { const r = document.getElementById('pad-text').getBoundingClientRect();
        return {x: r.left, y: r.top, width: r.width, height: r.height}; })()""")


def spoken(browser):
    return browser.evaluate("(Module.zabroSpoken || []).slice()")


def live_region_text(browser):
    """The live region's text as assistive technology gets it."""
    nodes = browser.call("Accessibility.getFullAXTree")["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}
    for node in nodes:
        props = {p["name"]: p.get("value", {}).get("value") for p in node.get("properties", [])}
        if props.get("live") == "polite" and props.get("atomic") is True:
            texts = []

            def walk(n):
                if n.get("role", {}).get("value") == "StaticText":
                    texts.append(n.get("name", {}).get("value", ""))
                for child in n.get("childIds", []):
                    if child in by_id:
                        walk(by_id[child])
            walk(node)
            return " ".join(texts)
    raise Failed("no live region in the accessibility tree")


def canvas_name(browser):
    for node in browser.call("Accessibility.getFullAXTree")["nodes"]:
        if node.get("role", {}).get("value") == "image" and "Zabro" in node.get("name", {}).get("value", ""):
            return node["name"]["value"]
    raise Failed("the canvas has no accessible name")


def fresh_open(browser, address):
    """The page with nothing in its storage from before."""
    browser.open(address)
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the page to start")
    browser.evaluate("localStorage.clear()")
    browser.open(address)
    browser.wait_for("Module.zabroState.waitingForKey && Module.zabroPad.kind", 30, "the game to wait for a key")


def check_layout(browser, size, work):
    """Picture and pad side by side or one above the other, nothing scrolls,
    every button at least 44 CSS pixels."""
    phone(browser, size)
    browser.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
    shot = os.path.join(work, "layout_%dx%d.png" % size)
    browser.screenshot(shot, {"x": 0, "y": 0, "width": size[0], "height": size[1]})
    geometry = browser.evaluate("""(() => {
        const rect = e => { const r = e.getBoundingClientRect();
                            return {x: r.left, y: r.top, right: r.right, bottom: r.bottom}; };
        const canvas = rect(Module.canvas), p = Module.zabroFrames.pictureRect;
        return {picture: {x: canvas.x + p.x, y: canvas.y + p.y, right: canvas.x + p.x + p.width,
                          bottom: canvas.y + p.y + p.height},
                pad: rect(document.getElementById('pad')), padShown: !document.getElementById('pad').hidden,
                scrollWidth: document.scrollingElement.scrollWidth, scrollHeight: document.scrollingElement.scrollHeight,
                width: innerWidth, height: innerHeight,
                small: [...document.querySelectorAll('#pad button')].filter(b => b.offsetParent)
                         .map(b => b.getBoundingClientRect()).filter(r => r.width < 44 || r.height < 44).length,
                touchAction: getComputedStyle(document.getElementById('screen')).touchAction}; })()""")
    picture, pad = geometry["picture"], geometry["pad"]
    print("%dx%d: picture %.0fx%.0f at %.0f,%.0f; pad %.0fx%.0f at %.0f,%.0f" % (
        size[0], size[1], picture["right"] - picture["x"], picture["bottom"] - picture["y"], picture["x"],
        picture["y"], pad["right"] - pad["x"], pad["bottom"] - pad["y"], pad["x"], pad["y"]))
    if not geometry["padShown"]:
        raise Failed("the pad does not show by itself on a touch screen of %dx%d" % size)
    overlap = not (pad["x"] >= picture["right"] - 0.5 or pad["right"] <= picture["x"] + 0.5 or
                   pad["y"] >= picture["bottom"] - 0.5 or pad["bottom"] <= picture["y"] + 0.5)
    if overlap:
        raise Failed("the pad covers the picture at %dx%d" % size)
    if geometry["scrollWidth"] > geometry["width"] or geometry["scrollHeight"] > geometry["height"]:
        raise Failed("the page scrolls at %dx%d: %s" % (size + (geometry,)))
    if pad["right"] > size[0] + 0.5 or pad["bottom"] > size[1] + 0.5:
        raise Failed("the pad goes off the screen at %dx%d" % size)
    if geometry["small"]:
        raise Failed("%d buttons smaller than 44 CSS pixels at %dx%d" % ((geometry["small"],) + size))
    if geometry["touchAction"] != "none":
        raise Failed("the picture lets a pinch or a double tap zoom the page")
    width = picture["right"] - picture["x"]
    # As large as it fits in 4:3: the whole width in portrait, most of the height in landscape.
    if size[1] > size[0] and width < size[0] - 1:
        raise Failed("the picture is %.0f wide in portrait, not the screen's %d" % (width, size[0]))
    if size[0] > size[1] and picture["bottom"] - picture["y"] < size[1] * 0.85:
        raise Failed("the picture is not the screen's height in landscape")


def check_touch_game(browser, url, zabro, work, compare_picture, headless_picture):
    """A whole game by taps: names through the text field, every answer a pad
    button, ended by the Quit button and Yes."""
    phone(browser, PHONE)
    fresh_open(browser, url + "?seed=%s&deck=%s" % (SEED, DECK))
    script, names, draws, tokens, met = [], ["Zoé", "Bob"], 0, 0, {}
    for _ in range(200):
        if browser.evaluate("!!Module.zabroState.ended"):
            break
        pad = offered(browser)
        met.setdefault(pad["kind"], pad["labels"])
        kind, labels = pad["kind"], pad["labels"]
        expected = {"line": ["Add computer player", "Backspace", "Enter"], "draw": ["Draw"],
                    "any": ["Continue"], "token": ["1", "2", "3", "4"], "spaces": [str(n) for n in range(1, 8)]}
        if kind in expected and labels != expected[kind]:
            raise Failed("the pad offers %s at a %s prompt, not %s" % (labels, kind, expected[kind]))
        if pad["typing"] != (kind == "line"):
            raise Failed("the text field shows at a %s prompt" % kind)
        if kind == "line":
            if names:
                name = names.pop(0)
                type_in_field(browser, name)
                script.append(name)
            label = "Enter"
        elif kind == "letter" and labels == ["Y Yes", "N No"]:
            label = "Y Yes"
        elif kind == "draw":
            if draws == 4:
                tap(browser, "Quit", "#pad-functions button")
                script.append("{F2}")
                continue
            draws += 1
            label = "Draw"
        elif kind == "person":
            label = "Y Yes" if "Y Yes" in labels else labels[0]
        elif kind == "token":
            tokens += 1
            label = labels[(tokens - 1) % 4]
        else:
            label = labels[0]
        tap(browser, label)
        script.append(SCRIPT_OF.get(label, label if len(label) == 1 else label.split(" ")[0]
                                     if kind in ("letter", "person") else label + "{Enter}"))
    if not browser.evaluate("!!Module.zabroState.ended"):
        raise Failed("the game by taps did not end: %s" % "".join(script))
    keys = "".join(script)
    print("a game by taps: %r; prompts met: %s" % (keys, sorted(met)))
    for kind in ("line", "letter", "draw", "person"):
        if kind not in met:
            raise Failed("the game by taps never met a %s prompt" % kind)
    expected, earlier = os.path.join(work, "taps_end.png"), os.path.join(work, "taps_before.png")
    headless_picture(zabro, [keys], expected, status=0)
    headless_picture(zabro, [keys[:-1]], earlier)
    compare_picture(browser, work, "closing", expected, earlier)
    last = browser.evaluate("localStorage.getItem('zabro/last-game')") or ""
    last = last.replace("{ahead}", "")
    if "Zoé{Enter}" not in last or not last.endswith("{F2}Y"):
        raise Failed("the journal of the game by taps is %r" % last)


def check_spoken(browser, url):
    """What the game writes reaches the live region, one update per wait; the
    tokens' reading; the canvas's name."""
    phone(browser, PHONE)
    fresh_open(browser, url + "?seed=%s&deck=%s" % (SEED, DECK))
    browser.wait_for("Module.zabroPad.kind === 'line'", 30, "the name entry")
    at_names = live_region_text(browser)
    type_in_field(browser, "Zoé")
    tap(browser, "Enter")
    type_in_field(browser, "Bob")
    tap(browser, "Enter")
    tap(browser, "Enter")
    at_options = ""
    while browser.evaluate("Module.zabroPad.kind") != "draw":
        pad = offered(browser)
        if pad["kind"] == "letter" and not at_options:
            at_options = live_region_text(browser)
        tap(browser, "Y Yes" if "Y Yes" in pad["labels"] else pad["labels"][0])
    updates = len(spoken(browser))
    tap(browser, "Draw")
    after_draw = live_region_text(browser)
    if len(spoken(browser)) > updates + 1:
        raise Failed("one draw gave %d updates of the live region" % (len(spoken(browser)) - updates))
    tap_at(browser, box_of(browser, "#pad-functions button", "Where?"))   # no key for the game
    browser.wait_for("(Module.zabroSpoken || []).slice(-1)[0].includes('START')", 5, "the tokens' reading")
    where = live_region_text(browser)
    name = canvas_name(browser)
    print("live region at the names: %r\n  after the draw: %r\n  where: %r\ncanvas: %r"
          % (at_names, after_draw, where, name))
    if "Who are the players?" not in at_names:
        raise Failed("the name entry's question is not in the live region")
    if "Options for your game" not in at_options or "SLIDE is Active" not in at_options:
        raise Failed("the options' question is not in the live region: %r" % at_options)
    if "ZOÉ" not in after_draw or "Draw Your Card" not in after_draw:
        raise Failed("the draw's messages are not in the live region: %r" % after_draw)
    if not where.startswith("Zoé: START, START, START, START. Bob:"):
        raise Failed("the tokens' reading is %r" % where)


def check_installable_and_offline(browser, url):
    """The manifest's fields, the service worker, and a start with no network."""
    desktop(browser)
    browser.open(url)
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the page to start")
    browser.wait_for("navigator.serviceWorker.controller !== null", 20, "the service worker to take the page")
    manifest = browser.evaluate("fetch('manifest.webmanifest').then(r => r.json())")
    for field in ("name", "short_name", "start_url", "display", "icons", "background_color", "theme_color"):
        if not manifest.get(field):
            raise Failed("the manifest lacks %s" % field)
    sizes = {icon["sizes"] for icon in manifest["icons"]}
    if manifest["display"] != "standalone" or not {"192x192", "512x512"} <= sizes:
        raise Failed("the manifest does not make an installable app: %s" % manifest)
    errors = browser.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
    if errors:
        raise Failed("the browser finds the page not installable: %s" % errors)
    browser.call("Network.enable")
    browser.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                 uploadThroughput=-1)
    try:
        browser.events.clear()
        browser.open(url + "?seed=3")
        browser.wait_for("Module.zabroState.waitingForKey", 30, "the page to start with no network")
        served = [e["params"]["response"] for e in browser.events if e["method"] == "Network.responseReceived"]
        kept = [r["url"].rsplit("/", 1)[-1] for r in served if r.get("fromServiceWorker")]
        print("offline start: served by the service worker: %s" % kept)
        if not {"index.js", "index.wasm"} <= set(kept):
            raise Failed("the program did not come from the service worker offline")
    finally:
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        browser.call("Network.disable")
    # The rest of the test wants the server's files.
    browser.evaluate("navigator.serviceWorker.getRegistrations().then(rs => Promise.all(rs.map(r => r.unregister())))")
    browser.evaluate("caches.keys().then(ks => Promise.all(ks.map(k => caches.delete(k))))")


def check_two_tabs(browser, url):
    """One tab owns the journal; a second says so and plays unsaved."""
    desktop(browser)
    fresh_open(browser, url + "?seed=%s&deck=%s" % (SEED, DECK))
    for key in "Ann":
        browser.key(key)
    browser.wait_for("(localStorage.getItem('zabro/unfinished-game') || '').endsWith('Ann')", 10,
                     "the first tab's journal")
    journal = browser.evaluate("localStorage.getItem('zabro/unfinished-game')")
    browser.evaluate("window.second = window.open(location.href, '_blank'), 0")
    notice = browser.wait_for("second.Module && second.Module.zabroState && second.Module.zabroState.waitingForKey"
                              " && second.document.getElementById('notice').textContent", 30,
                              "the second tab to say that the game is open elsewhere")
    print("a second tab says: %s" % notice)
    if "another tab" not in notice:
        raise Failed("the second tab says %r" % notice)
    browser.evaluate("'Cy'.split('').forEach(c => second.Module._zabro_page_character(c.charCodeAt(0)))")
    time.sleep(0.3)
    if browser.evaluate("localStorage.getItem('zabro/unfinished-game')") != journal:
        raise Failed("the second tab wrote into the first tab's journal")
    browser.evaluate("second.close(), 0")


def check_refused_journal(browser, url):
    """A journal the storage refused is never offered as unfinished."""
    refuse = """(() => { const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
            if (key === 'zabro/unfinished-game' && value.length > 60) throw new DOMException('full', 'QuotaExceededError');
            return set.call(this, key, value); }; })();"""
    desktop(browser)
    fresh_open(browser, url)
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=refuse)["identifier"]
    try:
        browser.open(url + "?seed=%s&deck=%s" % (SEED, DECK))
        browser.wait_for("Module.zabroState.waitingForKey", 30, "the game to start")
        for key in ["A", "n", "n", "Enter", "B", "o", "b", "Enter", "Enter", "x", "y", "y", "x", "x"]:
            before = waits(browser)
            browser.key(key)
            wait_again(browser, before, "the game to read %r" % key)
        filed = browser.evaluate("localStorage.getItem('zabro/damaged-game')") or ""
        if not filed.startswith("{# zabro") or "Ann{Enter}" not in filed:
            raise Failed("the refused journal was not filed away: %r" % filed)
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
    if browser.evaluate("localStorage.getItem('zabro/unfinished-game')") is not None:
        raise Failed("a refused journal is left as the unfinished game")
    browser.open(url)
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the page to start again")
    if "Resume" in " ".join(spoken(browser)):
        raise Failed("a refused journal is offered for resuming")
    browser.evaluate("localStorage.clear()")


def check_missing_files(browser, web, work, server_class):
    """A server without index.js or index.wasm: the page says so in its words."""
    desktop(browser)
    for missing in ("index.js", "index.wasm"):
        folder = os.path.join(work, "without_" + missing.replace(".", "_"))
        shutil.copytree(web, folder)
        os.remove(os.path.join(folder, missing))
        os.remove(os.path.join(folder, "sw.js"))
        with server_class(folder) as server:
            browser.open(server.url)
            notice = "document.getElementById('notice').textContent"
            text = browser.wait_for("%s.includes('could not be loaded') && %s" % (notice, notice), 20,
                                    "a notice that %s is missing" % missing)
        print("without %s the page says: %s" % (missing, text))
        if missing not in text or "Aborted" in text or "RuntimeError" in text:
            raise Failed("without %s the page says %r" % (missing, text))


def check_all(browser, url, zabro, web, work, compare_picture, headless_picture, server_class):
    browser.call("Accessibility.enable")
    check_touch_game(browser, url, zabro, work, compare_picture, headless_picture)
    for size in (PHONE, LANDSCAPE, TABLET):
        check_layout(browser, size, work)
    # Turning the phone keeps the game: the same wait, the picture fitted again.
    phone(browser, PHONE)
    browser.open(url + "?seed=%s&deck=%s" % (SEED, DECK))
    browser.wait_for("Module.zabroState.waitingForKey", 30, "the game to start")
    before = waits(browser)
    check_layout(browser, LANDSCAPE, work)
    check_layout(browser, PHONE, work)
    if waits(browser) != before or not browser.evaluate("Module.zabroState.waitingForKey"):
        raise Failed("turning the screen changed the game")
    check_spoken(browser, url)
    check_two_tabs(browser, url)
    check_refused_journal(browser, url)
    check_installable_and_offline(browser, url)
    check_missing_files(browser, web, work, server_class)
    desktop(browser)
