#!/usr/bin/env python3
"""Writes a few starting inputs for the fuzz target: the ready-made opening
for 2, 3 and 4 players, then play keys of the kind a careless player types
(token numbers, the prompts' letters, Enter, opponents' names)."""
import os
import random
import sys

# Indices into the target's key table (see fuzz_keys.cpp).
DIGIT = {c: i for i, c in enumerate("0123456789")}
UPPER = {c: 10 + i for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ")}
LOWER = {c: 36 + i for i, c in enumerate("abcdefghijklmnopqrstuvwxyz")}
ENTER = 62
F_KEYS = {1: 72, 3: 74, 4: 75}


def key(c):
    if c in DIGIT:
        return DIGIT[c]
    if c in UPPER:
        return UPPER[c]
    return LOWER[c]


def seed_input(n, players, length):
    r = random.Random(n)
    names = ["ANN", "BOB", "CY", "DI"][:players]
    out = bytearray([n & 0xFF, n >> 8, 0, 1 | (players - 2) << 1])
    while len(out) < length:
        roll = r.random()
        if roll < 0.35:
            out.append(key(r.choice("1234")))
        elif roll < 0.65:
            out.append(key(r.choice("SFENYB")))
        elif roll < 0.78:
            out.append(ENTER)
        elif roll < 0.9:
            out.extend(key(c) for c in r.choice(names))
            out.append(ENTER)
        elif roll < 0.93:
            out.append(F_KEYS[r.choice([1, 3, 4])])
        else:
            out.append(key(r.choice("567x")))
    return bytes(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/seeds"
    os.makedirs(folder, exist_ok=True)
    for n in range(9):
        with open(os.path.join(folder, f"opening-{n}"), "wb") as f:
            f.write(seed_input(n, 2 + n % 3, 3000))


if __name__ == "__main__":
    main()
