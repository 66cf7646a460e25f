"""The page at an online table, in headless Chromium, with a headless native
client at the same table, through a zabro-server on 127.0.0.1 that serves the
page too. Ann (native, the computer typing her keys) opens a table; the page
opens its link, shows the join form and sits Bob down; a key typed on the
page at Bob's turn reaches the table's log; the server stopped, the page says
so above the canvas, and once the server is back it carries on by itself;
Bob leaves the table on the page, the computer plays him, and Ann's last state equals the
server's replica and the filed journal's replay. The page's "Play online"
opens a table and shows its link.

    /usr/bin/python3 tests/online_web_test.py ZABRO ZABRO_SERVER WEB_FOLDER

Exits 77 (ctest: skipped) with the reason where Chromium or the page cannot be had.
"""
import json
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import online_test  # noqa: E402

SKIPPED = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIPPED)


def main():
    zabro, program, web = sys.argv[1:4]
    if not os.path.exists(os.path.join(web, "online.js")):
        skip("the page is not built with online play (bash tools/web --build)")
    try:
        import web_browser
    except ImportError as e:
        skip("no python3-websocket: %s" % e)
    if not web_browser.find_chromium():
        skip("no Chromium")
    work = tempfile.mkdtemp(prefix="zabro-online-web-")
    server = online_test.Server(program, os.path.join(work, "server"), "--web", web, "--takeover-after", "0").start()
    try:
        with web_browser.Browser() as browser:
            run(zabro, server, browser, work)
    finally:
        server.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("PASSED")


def run(zabro, server, browser, work):
    fail = online_test.fail
    ann = online_test.Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann",
                             "--level", "normal")
    link = ann.link()
    code = online_test.code_of(link)
    browser.open(link)
    browser.wait_for("!!document.querySelector('#join-form input')", 30, "the join form")
    browser.evaluate("document.querySelector('#join-form input').value = 'Bob';"
                     "document.querySelector('#join-form').requestSubmit(); true")
    browser.wait_for("Module.online.state === 'playing'", 30, "the page to sit at the table")
    # Keys typed while another seat is awaited are dropped; at Bob's turn
    # the space goes to the table.
    deadline = time.time() + 30
    while {"s": 2, "k": " "} not in server.log(code):
        if time.time() > deadline:
            fail("no key of the page's reached the table: %s; the page: %s %s" % (
                server.log(code)[-5:], browser.evaluate("JSON.stringify(Module.online)"), browser.errors()))
        browser.evaluate("document.getElementById('canvas').focus(); true")
        browser.key(" ")
        time.sleep(0.1)
    # The server stops: the page says so above the canvas.
    port = server.port()
    server.kill()
    browser.wait_for("document.getElementById('notice').textContent.includes('cannot be reached')", 15,
                     "the notice that the server cannot be reached")
    server.start(port)
    browser.wait_for("document.getElementById('notice').textContent === ''", 30, "the page to reconnect")
    # Bob leaves: the computer plays him to the end.
    browser.evaluate("document.getElementById('leave').click(); true")
    ann.finish()
    online_test.check_same_game(zabro, server, code, [ann], work)
    log = server.log(code)
    if {"s": 2, "c": True} not in log:
        fail("the computer did not take the page's seat")
    # Play online: a table opened from the page shows its link.
    browser.open(server.url() + "?open=1")
    browser.wait_for("!!document.querySelector('#open-form input')", 30, "the open form")
    browser.evaluate("document.querySelector('#open-form input').value = 'Cid';"
                     "document.querySelector('#open-form').requestSubmit(); true")
    shown = browser.wait_for("document.querySelector('#online .link') && "
                             "document.querySelector('#online .link').textContent", 30, "the table's link")
    if "?table=" not in shown or not os.path.exists(os.path.join(server.state, "tables", shown.split("=")[1] + ".json")):
        fail("the page showed no link to a stored table: %r" % shown)


if __name__ == "__main__":
    main()
