"""Online tables through a real zabro-server on 127.0.0.1 (an ephemeral
port, a fresh state folder): headless clients play whole games, and every
client's last state must equal the server's replica and a --replay of the
journal the server filed. One case a run:

    /usr/bin/python3 tests/online_test.py ZABRO ZABRO_SERVER CASE

CASE: two, four, refusals, rejoin, restart, restart-takeover (the same with
seats changing hands at once while the server is away), watch, takeover,
sound, full-disk, key-rate, idle, window-notice, away-at-a-screen,
slow-reader, keep-hours. Every wait is
bounded; a case that cannot finish fails.
"""
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import websocket   # python3-websocket
except ImportError:
    websocket = None

SKIPPED = 77
LIMIT = 30   # seconds any one process may take
# The log of a two-seat table named Abcdefghij and Bcdefghijk once its
# set-up is typed: no key fits after it.
FULL_DISK_LOG_BYTES = 434


def fail(reason):
    print("FAILED: " + reason)
    sys.exit(1)


class Server:
    def __init__(self, program, state, *extra):
        self.program, self.state, self.extra = program, state, list(extra)
        self.process = None
        self.address = None

    log_limit = None   # bytes no file of the server may grow past

    def limit_files(self):
        if self.log_limit is not None:
            # A write past the limit then fails (EFBIG) as on a full disk.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.log_limit, resource.RLIM_INFINITY))

    def start(self, port=0):
        os.makedirs(self.state, exist_ok=True)
        self.errors = open(os.path.join(self.state, "..", "server-errors.txt"), "a")
        self.process = subprocess.Popen(preexec_fn=self.limit_files, args=
            [self.program, "--listen", "127.0.0.1:%d" % port, "--state", self.state, "--key-rate", "1000",
             *self.extra], stdout=subprocess.PIPE, stderr=self.errors, text=True)
        line = self.process.stdout.readline()
        if "http://" not in line:
            fail("the server did not start: " + line)
        self.address = line.split("http://")[1].split("/")[0]
        return self

    def port(self):
        return int(self.address.rsplit(":", 1)[1])

    def url(self):
        return "http://%s/" % self.address

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=LIMIT)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def log(self, code):
        with open(os.path.join(self.state, "tables", code + ".log")) as f:
            return [json.loads(line) for line in f]

    def replica_state(self, code):
        with open(os.path.join(self.state, "tables", code + ".state.json")) as f:
            return f.read()


class Client:
    """One headless zabro at a table; its own state folder keeps its seat."""

    def __init__(self, zabro, work, name, *arguments):
        self.name = name
        self.home = os.path.join(work, "client-" + name)
        os.makedirs(self.home, exist_ok=True)
        self.state_path = os.path.join(self.home, "state.json")
        env = dict(os.environ, XDG_STATE_HOME=self.home, HOME=self.home)
        self.process = subprocess.Popen(
            [zabro, "--headless", "--state-out", self.state_path, *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

    def link(self):
        line = self.process.stdout.readline().strip()
        if "?table=" not in line:
            fail("%s printed no link: %r %s" % (self.name, line, self.process.stderr.read()))
        return line

    def finish(self, status=0):
        try:
            out, err = self.process.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            fail("%s did not finish: %s" % (self.name, err))
        if self.process.returncode != status:
            fail("%s ended with %d, not %d: %s" % (self.name, self.process.returncode, status, err))
        return err

    def state(self):
        with open(self.state_path) as f:
            return f.read()


def code_of(link):
    return link.split("?table=")[1]


def check_same_game(zabro, server, code, clients, work):
    """Every client, the replica and the filed journal's replay agree."""
    # A client's game ends as it reads the last key; the server files the
    # table a moment later.
    journal = os.path.join(server.state, "finished", code + ".journal")
    deadline = time.time() + LIMIT
    while not os.path.exists(journal) and time.time() < deadline:
        time.sleep(0.01)
    replica = server.replica_state(code)
    if '"players"' not in replica or '"deckOrder"' not in replica:
        fail("the replica's state is no whole game: " + replica)
    for client in clients:
        if client.state() != replica:
            fail("%s's last state differs from the server's replica" % client.name)
    replayed = os.path.join(work, "replayed.json")
    run = subprocess.run([zabro, "--headless", "--replay", journal, "--state-out", replayed],
                         capture_output=True, text=True, timeout=LIMIT)
    if run.returncode != 0:
        fail("--replay of the filed journal ended with %d: %s" % (run.returncode, run.stderr))
    with open(replayed) as f:
        if f.read() != replica:
            fail("--replay of the filed journal ends elsewhere than the table")
    # A winner: some player has all four tokens at home.
    state = json.loads(replica)
    if not any(all(t["atHome"] for t in p["tokens"]) for p in state["players"]):
        fail("the game ended without a winner")


def play_two(zabro, server, work):
    # Three seats, the last the computer's: two people and a Tab in the set-up.
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann",
                 "--seats", "3", "--computer", "1", "--level", "normal")
    link = ann.link()
    bob = Client(zabro, work, "bob", "--join", link, "--name", "Bob", "--level", "easy")
    ann.finish(), bob.finish()
    check_same_game(zabro, server, code_of(link), [ann, bob], work)
    names = json.loads(server.replica_state(code_of(link)))["players"]
    if [p["name"] for p in names][:2] != ["Ann", "Bob"] or len(names) != 3:
        fail("the set-up typed other names: %s" % names)


def play_four(zabro, server, work):
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann",
                 "--seats", "4", "--level", "normal", "--fast", "off")
    link = ann.link()
    others = [Client(zabro, work, n, "--join", link, "--name", n.capitalize(), "--level", "normal")
              for n in ("bob", "cid", "dee")]
    for c in [ann] + others:
        c.finish()
    check_same_game(zabro, server, code_of(link), [ann] + others, work)


def sound_and_music(zabro, server, work):
    """Ann turns her sound and music off during the game (after her first
    draw, at the next draw her game waits at): her screen's game reads F1
    and F3, nobody else's does, and the game goes on the same everywhere."""
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann",
                 "--level", "normal", "--keys-text", "x{F1}{F3}")
    link = ann.link()
    bob = Client(zabro, work, "bob", "--join", link, "--name", "Bob", "--level", "normal")
    ann.finish(), bob.finish()
    code = code_of(link)
    if any(e.get("k") in ("{F1}", "{F3}") for e in server.log(code)):
        fail("F1 or F3 reached the table's log")
    mine = json.loads(ann.state())
    if (mine["soundOn"], mine["musicOn"]) != (0, 0):
        fail("Ann's game did not read her F1 and F3: %s" % mine)
    replica = json.loads(server.replica_state(code))
    if (replica["soundOn"], replica["musicOn"]) != (1, 1) or bob.state() != server.replica_state(code):
        fail("Ann's F1 or F3 reached another game")
    for state in (mine, replica):
        del state["soundOn"], state["musicOn"]
    if mine != replica:
        fail("Ann's game, sound and music aside, ended elsewhere than the table's")


class Raw:
    """A bare WebSocket speaking the protocol by hand."""

    def __init__(self, server):
        self.ws = websocket.create_connection("ws://%s/ws" % server.address, timeout=LIMIT)

    def send(self, message):
        self.ws.send(message if isinstance(message, str) else json.dumps(message))

    def expect(self, kind, **fields):
        """The next message of this kind (others on the way are passed)."""
        deadline = time.time() + LIMIT
        while time.time() < deadline:
            message = json.loads(self.ws.recv())
            if message["t"] == kind and all(message.get(k) == v for k, v in fields.items()):
                return message
            if message["t"] in ("refused", "error") and kind not in ("refused", "error"):
                fail("expected %s, got %s" % (kind, message))
        fail("no %s message" % kind)

    def refused(self, message, reason):
        self.send(message)
        got = self.expect("refused")
        if reason not in got["reason"]:
            fail("%s: refused with %r, not %r" % (message, got["reason"], reason))


def need_websocket():
    if websocket is None:
        print("SKIPPED: python3-websocket is missing")
        sys.exit(SKIPPED)


def refusals(zabro, server, work):
    need_websocket()
    ann = Raw(server)
    ann.send({"t": "open", "name": "Ann", "seats": 2})
    welcome = ann.expect("welcome", seat=1)
    code, ann_cred = welcome["table"], welcome["cred"]
    if len(code) < 11 or len(ann_cred) < 16:
        fail("a code or credential too short to be unguessable: %s" % welcome)
    bob = Raw(server)
    cases = [
        ("not json", "not JSON"),
        ({"no": "type"}, "type"),
        ({"t": "launch"}, "unknown message type"),
        ({"t": "join", "table": "AAAAAAAAAAAAAAAA", "name": "Bob"}, "no such table"),
        ({"t": "join", "table": code, "name": "ann"}, "name is taken"),
        ({"t": "join", "table": code, "name": "Bob{Enter}"}, "letters, digits"),
        ({"t": "join", "table": code, "name": "Abcdefghijk"}, "at most 10"),
        ({"t": "rejoin", "table": code, "seat": 1, "cred": "guess"}, "wrong seat credential"),
        ({"t": "key", "k": "x", "n": 0, "cred": ann_cred}, "hold no seat"),
        ({"t": "open", "name": "Cid", "seats": 5}, "'seats'"),
        ({"t": "open", "name": "Cid", "seats": 2, "computer": 2}, "'computer'"),
        # Malformed: not an object, mistyped or missing fields.
        ("[1, 2]", "JSON object"),
        ({"t": 7}, "type 't'"),
        ({"t": "open", "name": "Cid", "seats": "two"}, "'seats' must be a whole number"),
        ({"t": "open", "name": "Cid", "seats": 2, "slides": "yes"}, "'slides' must be true or false"),
        ({"t": "join", "table": code}, "'name' must be text"),
        ({"t": "key", "k": 5, "n": 0, "cred": ann_cred}, "'k' must be text"),
        ({"t": "key", "k": "x", "n": "0", "cred": ann_cred}, "'n' must be a whole number"),
        ({"t": "key", "k": "{F11}", "n": 0, "cred": ann_cred}, "not a key of the table"),
    ]
    for message, reason in cases:
        Raw(server).refused(message, reason)
    # Eight refusals in a row, and the connection is closed with the reason.
    for _ in range(7):
        bob.refused("not json", "not JSON")
    bob.send("not json")
    if "too many refused" not in bob.expect("error")["reason"]:
        fail("a connection refused eight times in a row stayed open")
    bob = Raw(server)
    bob.send({"t": "join", "table": code, "name": "Bob"})
    bob_cred = bob.expect("welcome", seat=2)["cred"]
    bob.refused({"t": "start"}, "only the table's opener")
    ann.refused({"t": "key", "k": "x", "n": 0, "cred": ann_cred}, "has not started")
    ann.send({"t": "start"})
    # The set-up's twelve keys, typed by the server; then the game awaits Ann.
    ann.expect("await", n=12, seat=1)
    for message, reason in [
        ({"t": "key", "k": "x", "n": 12, "cred": bob_cred}, "not your turn"),
        ({"t": "key", "k": "x", "n": 12, "cred": bob_cred + "x"}, "wrong seat credential"),
        ({"t": "key", "k": "x", "n": 12, "cred": ann_cred}, "wrong seat credential"),
        ({"t": "key", "k": "{F1}", "n": 12, "cred": bob_cred}, "each screen's own"),
        ({"t": "key", "k": "{ahead}x", "n": 12, "cred": bob_cred}, "typed ahead"),
    ]:
        bob.refused(message, reason)
    ann.refused({"t": "key", "k": "x", "n": 11, "cred": ann_cred}, "moved on")
    ann.send({"t": "key", "k": "x", "n": 12, "cred": ann_cred})
    entry = ann.expect("log", **{"from": 12})
    if entry["entries"] != [{"s": 1, "k": "x"}]:
        fail("Ann's key came back as %s" % entry)
    if server.log(code)[12] != {"s": 1, "k": "x"}:
        fail("Ann's key is not stored where it was acknowledged")
    # A message past the limit closes the connection, saying why (1009:
    # the message is too big).
    try:
        bob.send(json.dumps({"t": "join", "table": code, "name": "x" * 5000}))
    except OSError:
        pass   # closed before the whole message was through: its close frame is waiting
    frame = bob.ws.recv_frame()
    while frame.opcode == websocket.ABNF.OPCODE_TEXT:   # what was on its way
        frame = bob.ws.recv_frame()
    opcode, data = frame.opcode, frame.data
    if opcode != websocket.ABNF.OPCODE_CLOSE or int.from_bytes(data[:2], "big") != 1009:
        fail("an oversized message did not close the connection as too big: %s %r" % (opcode, data))
    # The server still serves: the page's address answers, the table too.
    late = Raw(server)
    late.send({"t": "watch", "table": code})
    late.expect("welcome", seat=0)


def seated_pair(server, names=("Ann", "Bob")):
    """Two bare connections holding the two seats of a started table, the
    game awaiting the first seat's key after the set-up's keys."""
    ann, bob = Raw(server), Raw(server)
    ann.send({"t": "open", "name": names[0], "seats": 2})
    welcome = ann.expect("welcome", seat=1)
    bob.send({"t": "join", "table": welcome["table"], "name": names[1]})
    bob.expect("welcome", seat=2)
    ann.send({"t": "start"})
    n = ann.expect("await", seat=1)["n"]
    return ann, bob, welcome["table"], welcome["cred"], n


def full_disk(zabro, server, work):
    """The server's files may not grow past the log as it stands once the
    table has started (RLIMIT_FSIZE: a write past it fails as on a full
    disk): Ann's key is refused with the reason, again when tried again,
    never acknowledged, and the log keeps whole entries only. With room
    again the same key is taken at the same wait."""
    need_websocket()
    names = ("Abcdefghij", "Bcdefghijk")   # long names: the log outgrows the table's file
    ann, bob, code, cred, n = seated_pair(server, names)
    stored = server.log(code)
    size = os.path.getsize(os.path.join(server.state, "tables", code + ".log"))
    if size != server.log_limit:
        fail("the log after the set-up is %d bytes, not the %d the limit was set to" % (size, server.log_limit))
    for _ in range(2):   # the key tried again is refused again
        ann.send({"t": "key", "k": "x", "n": n, "cred": cred})
        while True:
            message = json.loads(ann.ws.recv())
            if message["t"] == "log":
                fail("a key that could not be stored was acknowledged: %s" % message)
            if message["t"] == "refused":
                break
        if "cannot store keys now" not in message["reason"]:
            fail("the key was refused with %r" % message["reason"])
    if server.log(code) != stored:
        fail("the log changed though nothing could be stored")
    # Room again: the same key is taken, and Bob sees it as the next entry.
    resource.prlimit(server.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    ann.send({"t": "key", "k": "x", "n": n, "cred": cred})
    got = bob.expect("log", **{"from": len(stored)})
    if got["entries"] != [{"s": 1, "k": "x"}]:
        fail("a key was relayed that was never stored: %s" % got)
    if server.log(code) != stored + [{"s": 1, "k": "x"}]:
        fail("the key taken is not the log's next entry")


# The window's notice bar (hosts/window/notice_bar.h): its colours, and its
# height in a window less than 960 pixels high.
NOTICE_BAR, NOTICE_TEXT, NOTICE_BAR_HEIGHT = (0x20, 0x28, 0x38), (0xF0, 0xE8, 0xC8), 20


def window_notice(zabro, server, work):
    """The window shows a refusal in its title and, for five seconds or
    until a key is taken, in a bar over the foot of the picture, seen in
    fullscreen too: Ann's fullscreen window, on an Xvfb of its own, types at
    her turn while the server cannot store keys (as in full_disk); once it
    can, her key is taken, the title is the game's own again and the bar is
    gone."""
    need_websocket()
    if not all(shutil.which(p) for p in ("Xvfb", "xdotool", "import")):
        print("SKIPPED: Xvfb, xdotool or import (ImageMagick) is missing")
        sys.exit(SKIPPED)
    if not os.path.exists(os.path.join(os.path.dirname(zabro), "zabro-window.so")):
        print("SKIPPED: this build has no window")
        sys.exit(SKIPPED)
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    # The whole line: Xvfb writes the number and its newline apart, and
    # stops (no display) if the pipe is closed in between.
    number = b""
    while not number.endswith(b"\n"):
        more = os.read(read, 16)
        if not more:
            break
        number += more
    os.close(read)
    display = ":" + number.decode().strip()
    ann = None
    try:
        env = dict(os.environ, DISPLAY=display, XDG_STATE_HOME=os.path.join(work, "ann"), HOME=os.path.join(work, "ann"),
                   SDL_AUDIODRIVER="dummy")
        ann = subprocess.Popen([zabro, "--open-table", "--server", server.url(), "--name", "Abcdefghij", "--seats", "2",
                                "--fullscreen"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        line = ann.stdout.readline().strip()
        if "?table=" not in line:
            ann.kill()
            raise AssertionError(f"the window gave no link ({line!r}): {ann.stderr.read().strip()}")
        code = code_of(line)
        bob = Raw(server)
        bob.send({"t": "join", "table": code, "name": "Bcdefghijk"})
        bob.expect("welcome", seat=2)

        def xdotool(*arguments):
            return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, env=env,
                                  timeout=LIMIT).stdout.strip()

        def type_until(title_says):
            """Ann types a blank now and then until the title says this."""
            deadline = time.time() + LIMIT
            while time.time() < deadline:
                window = xdotool("search", "--name", "^Zabro").split()
                if window:
                    if title_says in xdotool("getwindowname", window[0]):
                        return
                    xdotool("key", "--window", window[0], "space")
                time.sleep(0.1)
            fail("the window's title never said %r" % title_says)

        def foot():
            """The screen's lowest rows as the bar would cover them: how
            many pixels have the bar's colour, how many its text's."""
            shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True, env=env,
                                  timeout=LIMIT).stdout
            rows = shot[-800 * 3 * NOTICE_BAR_HEIGHT:]
            pixels = [tuple(rows[i:i + 3]) for i in range(0, len(rows), 3)]
            return pixels.count(NOTICE_BAR), pixels.count(NOTICE_TEXT)

        def bar_until(shown, within=LIMIT):
            deadline = time.time() + within
            while time.time() < deadline:
                bar, text = foot()
                if shown and bar > 800 * NOTICE_BAR_HEIGHT // 2 and text > 100:
                    return
                if not shown and bar == 0 and text == 0:
                    return
                time.sleep(0.05)
            fail("the notice bar %s (%d of its pixels, %d of its text's)" %
                 ("never showed" if shown else "stayed", bar, text))

        refused = "the server refused: the server cannot store keys now"
        type_until(refused)
        bar_until(True)
        # Left alone, the bar goes after its five seconds; the title stays.
        bar_until(False)
        if refused not in xdotool("getwindowname", xdotool("search", "--name", "^Zabro").split()[0]):
            fail("the title let the refusal go with the bar")
        # Refused again, shown again; once a key is taken, gone at once
        # (well before its five seconds).
        xdotool("key", "--window", xdotool("search", "--name", "^Zabro").split()[0], "space")
        again = time.time()
        bar_until(True)
        if len(server.log(code)) != bob.expect("await", seat=1)["n"]:
            fail("a key was stored though the server could not store keys")
        resource.prlimit(server.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        type_until("Ctrl+Pause quits")
        bar_until(False, within=again + 4 - time.time())
        bob.expect("log", entries=[{"s": 1, "k": " "}])
    finally:
        if ann:
            ann.kill()
            ann.wait(timeout=LIMIT)
        xvfb.kill()
        xvfb.wait(timeout=LIMIT)


def key_rate(zabro, server, work):
    """At one key a second (a burst of two), the third key in a row is
    refused, a good one too, and is not stored."""
    need_websocket()
    ann, bob, code, cred, n = seated_pair(server)
    ann.refused({"t": "key", "k": "x", "n": n - 1, "cred": cred}, "moved on")
    ann.refused({"t": "key", "k": "x", "n": n - 1, "cred": cred}, "moved on")
    ann.refused({"t": "key", "k": "x", "n": n, "cred": cred}, "too many keys")
    if len(server.log(code)) != n:
        fail("a key past the budget was stored")


def idle(zabro, server, work):
    """A connection that joins no table is closed after --idle (0.3 s here),
    saying why; one at a table stays."""
    need_websocket()
    quiet, seated = Raw(server), Raw(server)
    seated.send({"t": "open", "name": "Ann", "seats": 2})
    seated.expect("welcome", seat=1)
    if "no table joined in time" not in quiet.expect("error")["reason"]:
        fail("an idle connection was closed for another reason")
    seated.refused({"t": "start"}, "")   # still served: Bob's seat is empty


def rejoin(zabro, server, work):
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann", "--level", "normal")
    link = ann.link()
    # Bob's keys run out at his first turn: he drops (status 3); Ann waits
    # for him and is killed outright while she waits.
    bob = Client(zabro, work, "bob", "--join", link, "--name", "Bob", "--keys-text", " ")
    bob.finish(3)
    ann.process.send_signal(signal.SIGKILL)
    ann.process.wait(timeout=LIMIT)
    # Both come back with the seats their state folders kept, and finish.
    ann = Client(zabro, work, "ann", "--join", link, "--level", "normal")
    bob = Client(zabro, work, "bob", "--join", link, "--level", "normal")
    ann.finish(), bob.finish()
    check_same_game(zabro, server, code_of(link), [ann, bob], work)
    if any("c" in e for e in server.log(code_of(link))):
        fail("a seat changed hands within the minute a person may be gone")


def restart(zabro, server, work):
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann", "--level", "normal")
    link = ann.link()
    bob = Client(zabro, work, "bob", "--join", link, "--name", "Bob", "--keys-text", "    ")
    bob.finish(3)
    before = len(server.log(code_of(link)))
    # The server dies while Ann waits for Bob; the same port and folder
    # start again, Ann reconnects by herself and Bob comes back.
    port = server.port()
    server.kill()
    server.start(port)
    bob = Client(zabro, work, "bob", "--join", link, "--level", "normal")
    ann.finish(), bob.finish()
    check_same_game(zabro, server, code_of(link), [ann, bob], work)
    if len(server.log(code_of(link))) <= before:
        fail("the restarted table did not go on")


def watch(zabro, server, work):
    ann = Client(zabro, work, "ann", "--open-table", "--server", server.url(), "--name", "Ann", "--level", "normal",
                 "--screenshot", os.path.join(work, "ann.png"))
    link = ann.link()
    bob = Client(zabro, work, "bob", "--join", link, "--name", "Bob", "--level", "normal")
    eve = Client(zabro, work, "eve", "--join", link, "--watch", "--screenshot", os.path.join(work, "eve.png"))
    ann.finish(), bob.finish(), eve.finish()
    check_same_game(zabro, server, code_of(link), [ann, bob, eve], work)
    with open(os.path.join(work, "ann.png"), "rb") as a, open(os.path.join(work, "eve.png"), "rb") as e:
        if a.read() != e.read():
            fail("the watcher's last screen differs from the player's")


def takeover(zabro, server, work):
    """The server takes a seat at once (--takeover-after 0). Two bare
    connections hold the seats and never type: the game waits for Ann."""
    need_websocket()
    ann, bob = Raw(server), Raw(server)
    ann.send({"t": "open", "name": "Ann", "seats": 2})
    welcome = ann.expect("welcome", seat=1)
    code, ann_cred = welcome["table"], welcome["cred"]
    bob.send({"t": "join", "table": code, "name": "Bob"})
    bob.expect("welcome", seat=2)
    ann.send({"t": "start"})
    ann.expect("await", seat=1)
    # Ann drops while Bob is there: the computer plays her turn, and the
    # game comes to wait for Bob.
    ann.ws.close()
    bob.expect("await", seat=2)
    log = server.log(code)
    taken = log.index({"s": 1, "c": True})
    if not any(e.get("s") == 1 and "k" in e for e in log[taken:]):
        fail("the computer typed nothing for Ann")
    # Ann comes back (her client finds her seat in its state folder) and the
    # seat is hers again; Bob drops, and the computer plays him to the end.
    home = os.path.join(work, "client-ann", "zabro", "tables")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, code + ".json"), "w") as f:
        json.dump({"seat": 1, "cred": ann_cred}, f)
    link = "%s?table=%s" % (server.url(), code)
    ann = Client(zabro, work, "ann", "--join", link, "--level", "normal")
    bob.expect("log", entries=[{"s": 1, "c": False}])
    bob.ws.close()
    ann.finish()
    log = server.log(code)
    changes = [e for e in log if "c" in e]
    if changes != [{"s": 1, "c": True}, {"s": 1, "c": False}, {"s": 2, "c": True}]:
        fail("the seats did not change hands as they should: %s" % changes)
    check_same_game(zabro, server, code, [ann], work)


def away_at_a_screen(zabro, server, work):
    """Ann goes while her game shows the quit question or the
    instructions (--takeover-after 0): the computer that takes her seat
    leaves the screen as she would to play on (the question's No, a key
    for each page left), in keys the log keeps, and the game goes on to
    Bob's turn; Bob leaves too and the computer plays both to the end, which
    the filed journal replays."""
    need_websocket()
    cases = [   # Ann's keys at her draw, how she goes, the computer's first keys for her
        (["{Esc}"], "drop", ["N", " "]),
        (["{Esc}"], "leave", ["N", " "]),
        (["{F5}"], "drop", [" "] * 4),
        (["{F5}", "x", "x"], "leave", [" "] * 2),
    ]
    for typed, how, wanted in cases:
        ann, bob, code, cred, n = seated_pair(server)
        for key in typed:
            ann.send({"t": "key", "k": key, "n": n, "cred": cred})
            n += 1
            ann.expect("await", seat=1, n=n)
        if how == "leave":
            ann.send({"t": "leave"})
        else:
            ann.ws.close()
        bob.expect("await", seat=2)
        log = server.log(code)
        taken = log.index({"s": 1, "c": True})
        if [e["k"] for e in log[taken + 1:taken + 1 + len(wanted)]] != wanted or \
                any(e.get("s") != 1 for e in log[taken + 1:taken + 1 + len(wanted)]):
            fail("after %s the computer typed %s for Ann, not %s first" % (typed, log[taken + 1:], wanted))
        bob.send({"t": "leave"})
        bob.expect("over")
        check_same_game(zabro, server, code, [], work)
        bob.ws.close()
        if how == "leave":
            ann.ws.close()


def slow_reader(zabro, server, work):
    """Bob asks and never reads the answers (a small receive buffer, then
    refusals: seven starts he may not give and a leave that takes them, over
    and over): once more than the server's 1 MiB of unsent messages waits
    for him, his connection is closed. The table goes on for Ann, who
    leaves her seat to the computer too and sees the game to its end."""
    need_websocket()
    import socket
    ann = Raw(server)
    ann.send({"t": "open", "name": "Ann", "seats": 2})
    code = ann.expect("welcome", seat=1)["table"]
    bob = Raw.__new__(Raw)
    bob.ws = websocket.create_connection("ws://%s/ws" % server.address, timeout=LIMIT,
                                         sockopt=((socket.SOL_SOCKET, socket.SO_RCVBUF, 4096),))
    bob.send({"t": "join", "table": code, "name": "Bob"})
    bob.expect("welcome", seat=2)
    ann.send({"t": "start"})
    ann.expect("await", seat=1)
    bob.send({"t": "leave"})
    ann.expect("log", entries=[{"s": 2, "c": True}])
    refusal = len(json.dumps({"t": "refused", "reason": "only the table's opener starts the game"}))
    due, deadline = 0, time.time() + LIMIT
    try:
        while time.time() < deadline and due < 64 << 20:
            for _ in range(7):
                bob.send({"t": "start"})
            bob.send({"t": "leave"})
            due += 7 * refusal
    except websocket.WebSocketTimeoutException:
        fail("the server neither read Bob's messages nor closed his connection (%d bytes of refusals due)" % due)
    except OSError:
        pass
    else:
        fail("Bob was still served with %d bytes of refusals unread" % due)
    if due <= 1 << 20:
        fail("Bob was closed with only %d bytes of refusals due" % due)
    ann.send({"t": "leave"})
    ann.expect("over")
    check_same_game(zabro, server, code, [], work)


def state_digest(text):
    """The digest a table gives its game's state (the state's JSON without
    the screen's own sound and music)."""
    line = text.rstrip("\n")
    for name in ("soundOn", "musicOn"):
        at = line.find(', "%s": ' % name)
        if at >= 0:
            end = line.find(",", at + 2)
            line = line[:at] + line[end if end >= 0 else line.find("}", at):]
    digest = 14695981039346656037  # the offset the game's digest starts from
    for byte in line.encode():
        digest = ((digest ^ byte) * 0x100000001b3) & 0xffffffffffffffff
    return "%016x" % digest


def keep_hours(zabro, server, work):
    """--keep-hours 0.0002 (0.72 s): a table everybody left mid-game is
    filed as a journal that --replay plays to where the table stood, and
    is gone from the server; a table with a person at it is kept."""
    need_websocket()
    ann, bob, code, cred, n = seated_pair(server)
    ann.send({"t": "key", "k": "x", "n": n, "cred": cred})
    digest = bob.expect("await", n=n + 1)["digest"]
    cid, dee, kept, _, _ = seated_pair(server, ("Cid", "Dee"))
    ann.ws.close(), bob.ws.close()
    journal = os.path.join(server.state, "finished", code + ".journal")
    deadline = time.time() + LIMIT
    while not os.path.exists(journal) and time.time() < deadline:
        time.sleep(0.05)
    if not os.path.exists(journal):
        fail("the table nobody was at was never filed")
    left = [f for f in os.listdir(os.path.join(server.state, "tables")) if f.startswith(code)]
    if left:
        fail("the filed table's files are still kept: %s" % left)
    Raw(server).refused({"t": "watch", "table": code}, "no such table")
    if os.path.exists(os.path.join(server.state, "finished", kept + ".journal")):
        fail("a table with people at it was filed")
    watcher = Raw(server)
    watcher.send({"t": "watch", "table": kept})
    watcher.expect("welcome", seat=0)
    replayed = os.path.join(work, "replayed.json")
    subprocess.run([zabro, "--headless", "--replay", journal, "--state-out", replayed],
                   capture_output=True, text=True, timeout=LIMIT)
    with open(replayed) as f:
        if state_digest(f.read()) != digest:
            fail("--replay of the filed journal stops elsewhere than the table stood")


CASES = {"restart-takeover": restart, "two": play_two, "four": play_four, "refusals": refusals, "rejoin": rejoin, "restart": restart,
         "watch": watch, "takeover": takeover, "sound": sound_and_music, "full-disk": full_disk,
         "key-rate": key_rate, "idle": idle, "window-notice": window_notice, "away-at-a-screen": away_at_a_screen,
         "slow-reader": slow_reader, "keep-hours": keep_hours}


def main():
    zabro, program, case = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="zabro-online-")
    extra = {"takeover": ["--takeover-after", "0"], "restart-takeover": ["--takeover-after", "0"],
             "away-at-a-screen": ["--takeover-after", "0"], "keep-hours": ["--keep-hours", "0.0002"],
             "key-rate": ["--key-rate", "1"], "idle": ["--idle", "0.3"]}.get(case, [])
    server = Server(program, os.path.join(work, "server"), *extra)
    if case in ("full-disk", "window-notice"):
        server.log_limit = FULL_DISK_LOG_BYTES
    server.start()
    try:
        CASES[case](zabro, server, work)
    finally:
        server.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("PASSED: " + case)


if __name__ == "__main__":
    main()
