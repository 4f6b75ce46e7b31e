#!/usr/bin/env python3
"""Writes the golden demos: committed key scripts and, for every frame they
show, the hashes of the picture and of the depth block as the model computes
them.

    tools/model/golden_demos.py [--jobs N] [--scripts] [--frames N] [NAME ...]

For each NAME (default: every demo listed in tests/golden/demos.txt) it reads
tests/golden/NAME.keys and writes tests/golden/NAME.hashes, one line per
frame shown:

    FRAME PICTURE DEPTH

PICTURE is the 64-bit FNV-1a hash (16 hex digits) of the 64000 palette
indices of display memory, row after row; DEPTH that of the depth block, its
64000 6-byte entries in entry order, as they stand when the frame is shown.
Frames are computed in N processes at once (default: the processors' count,
at most 8). --scripts first writes the key scripts themselves from the
recipes below; --frames N keeps only each demo's first N frames (a quick
look, not for committing).

Rerun it whenever the model's arithmetic changes the pictures on purpose,
and commit the scripts and hashes together.
"""

import argparse
import multiprocessing
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import roomview_model     # noqa: E402
import scene              # noqa: E402
from x87 import real48_to_bytes  # noqa: E402

GOLDEN_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                           "..", "..", "tests", "golden"))

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK64 = (1 << 64) - 1


def fnv1a64(data):
    h = FNV_OFFSET
    for b in data:
        h = ((h ^ b) * FNV_PRIME) & MASK64
    return h


# ---- the key scripts ----------------------------------------------------------

# The frame benchmark's camera path, leg by leg: looking round, up to the far
# wall, tilting, out through the right wall and looking back in, back out
# through the near wall, rising and sinking, and back in to the start.
BENCH_LEGS = [
    ("", 2), ("left", 36), ("right", 36), ("f", 10), ("up", 12),
    ("down", 24), ("up", 12), ("pagedown", 4), ("left", 18), ("right", 36),
    ("left", 18), ("delete", 4), ("v", 40), ("g", 6), ("b", 6),
    ("", 2), ("f", 30),
]


def bench_path_script():
    """Line 1 is the help screen's Enter; line k+1 is the path's k-th key,
    so frame k is the benchmark's k-th frame; the last key of the path would
    only move the camera for a frame after the last and is left out."""
    path = [k for k, n in BENCH_LEGS for _ in range(n)]
    return [""] + path[:-1]


# Translation keys with the axis and the step they move the camera by, and
# the room's extent on that axis (the camera starts at its centre).
MOVES = {
    "f": ("z", -0.2), "v": ("z", 0.2),
    "g": ("y", 0.2), "b": ("y", -0.2),
    "delete": ("x", 0.5), "pagedown": ("x", -0.5),
}
ROOM_HALF = {"x": 1.7, "y": 1.7, "z": 5.0}
TURNS = ["up", "down", "left", "right"]
OPPOSITE = {"f": "v", "v": "f", "g": "b", "b": "g", "delete": "pagedown",
            "pagedown": "delete", "up": "down", "down": "up", "left": "right",
            "right": "left"}


def seeded_walk_script(seed=1):
    """A random walk that wanders in the room, walks straight out through a
    wall, looks round outside, then takes back every step (and turn) in
    random order, ending where it began."""
    rnd = random.Random(seed)
    lines = [""]
    net = {}                       # key -> steps still standing

    def take(key):
        lines.append(key)
        if key in OPPOSITE:
            back = OPPOSITE[key]
            if net.get(back, 0):
                net[back] -= 1
            else:
                net[key] = net.get(key, 0) + 1

    for _ in range(60):            # wandering inside
        r = rnd.random()
        take("" if r < 0.15 else rnd.choice(TURNS if r < 0.55 else list(MOVES)))
    out_key = rnd.choice(list(MOVES))
    axis, step = MOVES[out_key]
    pos = {a: 0.0 for a in ROOM_HALF}
    for key, n in net.items():
        if key in MOVES:
            pos[MOVES[key][0]] += MOVES[key][1] * n
    outside = 0
    while outside < 4:             # out, and a few steps further
        take(out_key)
        pos[axis] += step
        if abs(pos[axis]) > ROOM_HALF[axis]:
            outside += 1
    for _ in range(40):            # looking round outside
        take(rnd.choice(TURNS) if rnd.random() < 0.8 else "")
    while any(net.values()):       # every step and turn taken back
        key = rnd.choice(sorted(k for k, n in net.items() if n))
        take(OPPOSITE[key])
        if rnd.random() < 0.1:
            lines.append("")
    return lines


def held_keys_script():
    """Keys held over many reads (each read one key: each counts), and reads
    of several keys at once, which move nothing: a held key's repeats, two
    keys together, Escape with another key, a capital, raw bytes that spell
    an arrow, and a read longer than the 255 a key string holds."""
    lines = [""]
    lines += ["left"] * 20                  # held: a turn every frame
    lines += ["left left left"] * 5         # its repeats in one read: nothing
    lines += ["f"] * 15
    lines += ["f f", "f v", "left f", "up right"] * 3
    lines += ["escape f", "f escape", "escape escape"]   # the run goes on
    lines += ["F", "V", "#102 #102"]        # capitals and a doubled byte: nothing
    lines += ["#0 #77"] * 10                # the right arrow, byte by byte
    lines += [" ".join(["g"] * 300)]        # 300 keys, cut to 255: nothing
    lines += ["g"] * 10
    lines += ["", "", ""]
    lines += ["down"] * 12
    lines += ["delete delete", "pagedown"] * 4
    lines += ["pagedown"] * 6
    lines += ["b"] * 8
    return lines


SCRIPTS = {
    "bench_path": bench_path_script,
    "seeded_walk": seeded_walk_script,
    "held_keys": held_keys_script,
}


def write_scripts():
    os.makedirs(GOLDEN_DIR, exist_ok=True)
    with open(os.path.join(GOLDEN_DIR, "demos.txt"), "w") as f:
        f.write("# The golden demos the replay test runs: NAME.keys and NAME.hashes each.\n")
        f.write("".join(name + "\n" for name in SCRIPTS))
    for name, make in SCRIPTS.items():
        with open(os.path.join(GOLDEN_DIR, name + ".keys"), "w", encoding="latin-1") as f:
            f.write("".join(line + "\n" for line in make()))


# ---- the hashes ------------------------------------------------------------------

_lettering = None


def _frame_hashes(cam):
    fb = roomview_model.render_scene(cam, _lettering)
    depth = b"".join(real48_to_bytes(d) for d in fb.depth)
    return fnv1a64(fb.back), fnv1a64(depth)


def _init_worker():
    global _lettering
    _lettering = scene.lettering()


def demo_hashes(states, pool):
    return pool.map(_frame_hashes, states, chunksize=1)


def write_hashes(name, hashes, frames_shown):
    path = os.path.join(GOLDEN_DIR, name + ".hashes")
    with open(path, "w") as f:
        f.write("# %s.keys: %d frames shown; per frame, the 64-bit FNV-1a hash of the\n"
                "# picture (64000 palette indices) and of the depth block (64000 6-byte\n"
                "# entries) as the frame is shown. Written by tools/model/golden_demos.py.\n"
                "# frame picture depth\n" % (name, frames_shown))
        for k, (pic, dep) in enumerate(hashes, start=1):
            f.write("%d %016x %016x\n" % (k, pic, dep))


def demo_names():
    with open(os.path.join(GOLDEN_DIR, "demos.txt")) as f:
        return [w for line in f if not line.startswith("#") for w in line.split()]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("names", nargs="*", help="demos to write (default: all)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--scripts", action="store_true",
                    help="write the key scripts from their recipes first")
    ap.add_argument("--frames", type=int, help="only each demo's first N frames")
    args = ap.parse_args(argv)
    if args.scripts:
        write_scripts()
    names = args.names or demo_names()
    with multiprocessing.Pool(args.jobs, initializer=_init_worker) as pool:
        for name in names:
            with open(os.path.join(GOLDEN_DIR, name + ".keys"), encoding="latin-1") as f:
                states = roomview_model.frame_states(f.read())
            if args.frames:
                states = states[:args.frames]
            t0 = time.monotonic()
            hashes = demo_hashes(states, pool)
            write_hashes(name, hashes, len(states))
            print("%s: %d frames in %.0f s" % (name, len(states), time.monotonic() - t0),
                  file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
