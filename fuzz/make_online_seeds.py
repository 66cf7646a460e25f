"""Writes a few table sessions for the online target to start from: a table
opened, joined, started and played a little, a seat dropped and taken back,
the table saved and loaded (see fuzz_online.cpp for the layout).

    python3 fuzz/make_online_seeds.py DIR
"""
import json
import os
import sys


def line(who, text=""):
    return bytes([who]) + text.encode() + b"\n"


def msg(who, message):
    return line(who, json.dumps(message))


def session(seats, computer, keys):
    out = msg(0, {"t": "open", "name": "Ann", "seats": seats, "computer": computer, "level": "easy"})
    for i in range(1, seats - computer):
        out += msg(i, {"t": "join", "table": "fuzzfuzzfuzz", "name": "P%d" % i})
    out += msg(0, {"t": "start"}) + line(9)
    n = 14
    for i, key in enumerate(keys):
        seat = 1 + i % (seats - computer)
        out += line(6, chr(seat)) + msg(seat - 1, {"t": "key", "k": key, "n": n, "cred": "x"})
        n += 1
    out += line(7, chr(1)) + msg(1, {"t": "rejoin", "table": "fuzzfuzzfuzz", "seat": 2, "cred": "x"}) + line(9)
    out += line(8, '{"s":2,"c":true}') + line(8, '{"s":0,"k":"{Enter}"}') + msg(3, {"t": "leave"})
    return out


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, data in {
    "two": session(2, 0, [" ", "1", "{Enter}", "S"]),
    "four": session(4, 1, [" ", "2", "E", "{F2}", "N", "x"]),
    "bad": msg(0, {"t": "open", "name": " Ann", "seats": 9}) + line(0, "{") + msg(2, {"t": "key", "k": "{F1}"}),
}.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
