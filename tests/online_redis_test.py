"""Tables kept in Redis, served by two zabro-servers at once: a redis-server
of the test's own on a free port of 127.0.0.1 (a fresh folder, every write
in the append-only file and synced before it is answered), two servers with
--redis on ephemeral ports, headless clients at either. One case a run:

    /usr/bin/python3 tests/online_redis_test.py ZABRO ZABRO_SERVER CASE

CASE: four (two people at each server play to a winner), kill-server (the
server running the table's game is killed mid-game: its people move to the
other), restart-redis (Redis is killed mid-game and started again on its
files), later (a server that never saw the table serves it from Redis
alone), here (a person at one server sees one at the other as here, and
as gone soon after they leave). Every client's last state must equal the last replica's, the
journal filed must replay to it, and every person's key in the log must be
one that person sent, once, at that point. Skipped (77) without
redis-server. Every wait is bounded.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from online_test import LIMIT, SKIPPED, Client, Raw, Server, code_of, fail, need_websocket  # noqa: E402

LEASE = "0.6"   # seconds: how soon the other server takes a dead one's tables


class Redis:
    def __init__(self, folder):
        self.folder = folder
        self.program = shutil.which("redis-server")
        self.cli_program = shutil.which("redis-cli")
        self.process = None
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        self.process = subprocess.Popen(
            [self.program, "--port", str(self.port), "--bind", "127.0.0.1", "--dir", self.folder,
             "--appendonly", "yes", "--appendfsync", "always", "--save", "", "--daemonize", "no",
             "--logfile", os.path.join(self.folder, "redis.log")])
        deadline = time.time() + LIMIT
        while time.time() < deadline:
            try:
                if self.cli("PING") == "PONG":
                    return self
            except (subprocess.SubprocessError, ValueError):
                pass
            time.sleep(0.02)
        fail("redis-server did not start (see %s/redis.log)" % self.folder)

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=LIMIT)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=LIMIT)

    def url(self):
        return "redis://127.0.0.1:%d" % self.port

    def cli(self, *command):
        run = subprocess.run([self.cli_program, "-p", str(self.port), "--json", *command],
                             capture_output=True, text=True, timeout=LIMIT, check=True)
        return json.loads(run.stdout)

    def log(self, code):
        """The table's log as the clients see it: {"s":..,"k":..} or {"s":..,"c":..}."""
        entries = []
        for _, fields in self.cli("XRANGE", "zabro:{%s}:log" % code, "-", "+"):
            f = dict(zip(fields[::2], fields[1::2]))
            entry = {"s": int(f["s"])}
            if "k" in f:
                entry["k"] = f["k"]
            else:
                entry["c"] = f["c"] == "1"
            entries.append(entry)
        return entries

    def wait_for_entries(self, code, count):
        deadline = time.time() + LIMIT
        while int(self.cli("XLEN", "zabro:{%s}:log" % code)) < count:
            if time.time() > deadline:
                fail("the table's log did not reach %d entries" % count)
            time.sleep(0.02)


class Person(Client):
    """A headless client that writes down every key it sends."""

    def __init__(self, zabro, work, name, *arguments):
        self.sent_path = os.path.join(work, "client-" + name, "sent.txt")
        os.makedirs(os.path.dirname(self.sent_path), exist_ok=True)
        super().__init__(zabro, work, name, "--keys-sent", self.sent_path, *arguments)

    def seat(self, code):
        with open(os.path.join(self.home, "zabro", "tables", code + ".json")) as f:
            return json.load(f)["seat"]

    def sent(self):
        if not os.path.exists(self.sent_path):
            return set()
        with open(self.sent_path) as f:
            return {tuple(line.rstrip("\n").split(" ", 1)) for line in f if line.strip()}


def check_game(zabro, redis, servers, code, people, work):
    """Every client, the last replica and the filed journal agree; every
    person's key in the log is one they sent, at that point of the log."""
    # The server whose replica saw the end files the journal a moment later.
    deadline = time.time() + LIMIT
    journals = []
    while not journals and time.time() < deadline:
        journals = [os.path.join(s.state, "finished", code + ".journal") for s in servers]
        journals = [j for j in journals if os.path.exists(j)]
        time.sleep(0.01)
    if not journals:
        fail("no server filed the finished table")
    holder = servers[[os.path.join(s.state, "finished", code + ".journal") for s in servers].index(journals[0])]
    replica = holder.replica_state(code)
    state = json.loads(replica)
    if not any(all(t["atHome"] for t in p["tokens"]) for p in state["players"]):
        fail("the game ended without a winner")
    for person in people:
        if person.state() != replica:
            fail("%s's last state differs from the last replica's" % person.name)
    replayed = os.path.join(work, "replayed.json")
    run = subprocess.run([zabro, "--headless", "--replay", journals[0], "--state-out", replayed],
                         capture_output=True, text=True, timeout=LIMIT)
    with open(replayed) as f:
        if run.returncode != 0 or f.read() != replica:
            fail("--replay of the filed journal ends elsewhere than the table: %s" % run.stderr)
    log = redis.log(code)
    sent = {person.seat(code): person.sent() for person in people}
    read = 0   # the log's keys before this one
    for entry in log:
        if "k" not in entry:
            fail("a seat changed hands though nobody was gone for long: %s" % entry)
        if entry["s"] in sent and (str(read), entry["k"]) not in sent[entry["s"]]:
            fail("the log's key %d (%r, seat %d) is none its person sent there" % (read, entry["k"], entry["s"]))
        read += 1
    if sum(1 for e in log if e["s"] in sent) == 0:
        fail("no person's key reached the log")


def seat_four(zabro, work, servers):
    """Ann and Bob at the first server, Cid and Dee at the second."""
    ann = Person(zabro, work, "ann", "--open-table", "--server", servers[0].url(), "--name", "Ann",
                 "--seats", "4", "--level", "normal")
    link = ann.link()
    code = code_of(link)
    bob = Person(zabro, work, "bob", "--join", link, "--name", "Bob", "--level", "normal")
    others = [Person(zabro, work, n, "--join", "%s?table=%s" % (servers[1].url(), code), "--name", n.capitalize(),
                     "--level", "normal") for n in ("cid", "dee")]
    return code, [ann, bob] + others


def four(zabro, redis, servers, work):
    code, people = seat_four(zabro, work, servers)
    for person in people:
        person.finish()
    check_game(zabro, redis, servers, code, people, work)


def kill_server(zabro, redis, servers, work):
    code, people = seat_four(zabro, work, servers)
    # Ann started the game at the first server: it holds the lease.
    redis.wait_for_entries(code, 120)
    servers[0].kill()
    for person in people:
        err = person.finish()
        if person.name in ("ann", "bob") and "reconnecting" not in err:
            fail("%s did not notice the server go: %s" % (person.name, err))
    check_game(zabro, redis, servers, code, people, work)


def restart_redis(zabro, redis, servers, work):
    code, people = seat_four(zabro, work, servers)
    redis.wait_for_entries(code, 120)
    # What Redis holds is acknowledged (synced before it is answered).
    before = redis.log(code)
    redis.kill()
    redis.start()
    if redis.log(code)[:len(before)] != before:
        fail("Redis lost acknowledged entries")
    for person in people:
        person.finish()
    check_game(zabro, redis, servers, code, people, work)


def later(zabro, redis, servers, work):
    """Bob's keys run out at his first turn; both servers stop. A third, with
    a fresh state folder, serves the table from Redis alone."""
    first = servers[0]
    ann = Person(zabro, work, "ann", "--open-table", "--server", first.url(), "--name", "Ann", "--level", "normal")
    link = ann.link()
    code = code_of(link)
    bob = Person(zabro, work, "bob", "--join", link, "--name", "Bob", "--keys-text", " ")
    bob.finish(3)
    ann.process.kill()
    ann.process.wait(timeout=LIMIT)
    for server in servers:
        server.stop()
    third = Server(servers[0].program, os.path.join(work, "third"), "--redis", redis.url(), "--lease", LEASE).start()
    servers.append(third)
    there = "%s?table=%s" % (third.url(), code)
    ann = Person(zabro, work, "ann", "--join", there, "--level", "normal")
    bob = Person(zabro, work, "bob", "--join", there, "--level", "normal")
    ann.finish(), bob.finish()
    check_game(zabro, redis, [third], code, [ann, bob], work)


def seen_here(raw, seat, here, within):
    """Waits, no longer than `within` seconds, for a table message that
    shows the seat's person as here (or not); fails otherwise."""
    deadline = time.time() + within
    while time.time() < deadline:
        raw.ws.settimeout(max(deadline - time.time(), 0.01))
        try:
            message = json.loads(raw.ws.recv())
        except Exception:   # the time ran out
            break
        if message["t"] == "table" and message["seats"][seat - 1]["here"] == here:
            return
    fail("seat %d was not shown as %s within %.1f s" % (seat, "here" if here else "gone", within))


def here(zabro, redis, servers, work):
    """Ann at the first server, Bob at the second: each sees the other as
    here within two presence periods (a lease) of coming, and Ann sees Bob
    gone as soon after he leaves; a server gone with its people is seen
    gone once its marks lapse (two leases) and are next read."""
    need_websocket()
    lease = float(LEASE)
    ann, bob = Raw(servers[0]), Raw(servers[1])
    ann.send({"t": "open", "name": "Ann", "seats": 2})
    code = ann.expect("welcome", seat=1)["table"]
    bob.send({"t": "join", "table": code, "name": "Bob"})
    cred = bob.expect("welcome", seat=2)["cred"]
    # A little more than the bound, for a machine busy with other work.
    seen_here(ann, 2, True, 2 * lease + 1)
    seen_here(bob, 1, True, 2 * lease + 1)
    bob.ws.close()
    seen_here(ann, 2, False, lease + 1)
    # Bob comes back, and his server dies under him.
    bob = Raw(servers[1])
    bob.send({"t": "rejoin", "table": code, "seat": 2, "cred": cred})
    bob.expect("welcome", seat=2)
    seen_here(ann, 2, True, 2 * lease + 1)
    servers[1].kill()
    seen_here(ann, 2, False, 3 * lease + 1)

CASES = {"four": four, "kill-server": kill_server, "restart-redis": restart_redis, "later": later, "here": here}


def main():
    zabro, program, case = sys.argv[1:4]
    if not shutil.which("redis-server") or not shutil.which("redis-cli"):
        print("SKIPPED: redis-server or redis-cli is not installed (tools/setup installs them)")
        sys.exit(SKIPPED)
    work = tempfile.mkdtemp(prefix="zabro-online-redis-")
    redis = Redis(os.path.join(work, "redis")).start()
    servers = [Server(program, os.path.join(work, "server-" + n), "--redis", redis.url(), "--lease", LEASE)
               for n in ("a", "b")]
    try:
        for server in servers:
            server.start()
        CASES[case](zabro, redis, servers, work)
    finally:
        for server in servers:
            server.stop()
        redis.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("PASSED: " + case)


if __name__ == "__main__":
    main()
