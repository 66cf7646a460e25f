#!/usr/bin/env python3
"""Writes starting inputs for zabro_fuzz_command_line: the command lines and
key scripts that once broke the outputs (a full disk, a device, one file for
two outputs or for the keys, a very long script with audio, junk in the
script), each as: two bytes of disk (times 256 bytes), the arguments one a
line, a NUL, the key script."""
import os
import sys

OPENING = "Ann{Enter}Bob{Enter}{Enter}xyy"
ALL = ["--trace", "t.txt", "--state-out", "s.json", "--screenshot", "s.png", "--audio", "a.wav"]
FULL = 0xFFFF  # 16 MiB: room for everything but a long audio

SEEDS = {
    "nearly-full-disk": (16, ["--headless", "--keys", "keys"] + ALL, OPENING + "{Esc}Y"),
    "full-device": (FULL, ["--headless", "--screenshot", "/dev/full", "--trace", "/dev/null"], OPENING),
    "audio-and-state-one-path": (FULL, ["--headless", "--audio", "x", "--state-out", "x"], OPENING),
    "trace-over-the-keys": (FULL, ["--headless", "--keys", "keys", "--trace", "keys"], OPENING),
    "many-refused-digits": (FULL, ["--headless", "--keys", "-", "--audio", "a.wav", "--state-out", "s.json"],
                            OPENING + " " + "7" * 3000),
    "long-bad-token": (FULL, ["--headless", "--keys-text", "{" + "A" * 150 + "}"], ""),
    "state-during-set-up": (FULL, ["--headless", "--keys", "keys", "--state-out", "s.json"], "Ann{Enter}"),
    "padded-deck": (FULL, ["--headless", "--deck", "0005,\t6\t,45", "--keys", "keys", "--trace", "t.txt"],
                    OPENING + " "),
    "byte-order-mark": (FULL, ["--headless", "--keys", "keys", "--state-out", "s.json"], "\ufeff" + OPENING),
    "nul-in-a-token": (FULL, ["--headless", "--keys", "keys"], "{a\0b}"),
    "break-at-once": (FULL, ["--headless", "--keys-text", "{Break}"] + ALL, ""),
    "hidden-quit": (64, ["--headless", "--keys", "keys", "--trace", "t.txt", "--audio", "a.wav"],
                    OPENING + " {Esc}{ahead}="),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/command-line-seeds"
    os.makedirs(folder, exist_ok=True)
    for name, (disk, arguments, keys) in SEEDS.items():
        data = bytes([disk & 0xFF, disk >> 8]) + "\n".join(arguments).encode() + b"\0" + keys.encode()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
