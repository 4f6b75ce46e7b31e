#!/usr/bin/env python3
"""Runs the viewer headless on a key script and compares every picture it
dumps, pixel by pixel, with the pictures the independent model computes.

    compare_frames.py [--bin PATH] [--keep DIR] [--keys FILE | --far-walk]
                      [--frames FIRST-LAST]

--far-walk takes the walk far out of the room (the back key held for 957
frames, then idle frames, turns and tilts), where some pixels have no plane
point and are skipped; --frames compares only the frames FIRST to LAST (the
model is slow on the frames near the room).

The program is PATH, or $ROOMVIEW_BIN.  The lettering texels (640 bytes,
stored-row order) are read from $ROOMVIEW_LETTERING when it is set;
otherwise the pixels the model colours from the lettered polygon are left
out of the comparison.
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile

import model_path  # noqa: F401
import png_indexed
import roomview_model
import scene
from x87 import to_float, real48_to_bytes

# Start view, three turns, a read of two keys and a capital (both ignored),
# two steps forward, a tilt, then four steps left, out through the left wall.
KEY_SCRIPT = """enter
left
left
left
left f
F
f
f
up
delete
delete
delete
delete
escape
"""

# The back key held until polygons are a few pixels far away, then a pause,
# turns and tilts out there.
FAR_WALK = ("x\n" + "v\n" * 957 + "\n" * 5 + "left\n" * 12 + "up\n" * 6 + "down\n" * 12 +
            "right\n" * 30)

SHOWN_DIFFERENCES = 12


def run_program(binary, workdir, key_script):
    script = os.path.join(workdir, "keys.txt")
    with open(script, "w", encoding="latin-1") as f:
        f.write(key_script)
    dump = os.path.join(workdir, "dump")
    os.makedirs(dump)
    cmd = [binary, "--video=none", "--keys=" + script, "--dump=" + dump]
    proc = subprocess.run(cmd, capture_output=True, timeout=300)
    if proc.returncode != 0:
        sys.stdout.write(proc.stdout.decode("latin-1") + proc.stderr.decode("latin-1"))
        raise SystemExit("program ended with exit code %d: %s" % (proc.returncode, " ".join(cmd)))
    return sorted(glob.glob(os.path.join(dump, "frame-*.png")))


def read_picture(path):
    with open(path, "rb") as f:
        width, height, pixels = png_indexed.read_indexed(f.read())
    if (width, height) != (320, 200):
        raise SystemExit("%s is %dx%d, not 320x200" % (path, width, height))
    return pixels


def describe(info):
    if info is None:
        return "no polygon coloured it in the model"
    number, s, t, depth = info
    return "polygon %d, s %.12g, t %.12g, depth %.12g (%s)" % (
        number, to_float(s), to_float(t), to_float(depth), real48_to_bytes(depth).hex())


def compare(k, program, fb, masked_polygon):
    diffs, masked = [], 0
    for i in range(64000):
        info = fb.info[i]
        if masked_polygon and info and info[0] == masked_polygon:
            masked += 1
            continue
        if program[i] != fb.back[i]:
            diffs.append(i)
    for i in diffs[:SHOWN_DIFFERENCES]:
        print("  frame %d pixel (%d, %d): program %d, model %d; %s" %
              (k, i % 320, i // 320, program[i], fb.back[i], describe(fb.info[i])))
    return diffs, masked


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.environ.get("ROOMVIEW_BIN"))
    ap.add_argument("--keep", help="keep the program's dump and the model's pictures here")
    ap.add_argument("--keys", help="another key script (default: the built-in walk)")
    ap.add_argument("--far-walk", action="store_true", help="the built-in walk far from the room")
    ap.add_argument("--frames", help="compare only frames FIRST-LAST")
    args = ap.parse_args()
    key_script = FAR_WALK if args.far_walk else KEY_SCRIPT
    first, last = 1, None
    if args.frames:
        try:
            first, last = (int(v) for v in args.frames.split("-"))
        except ValueError:
            raise SystemExit("--frames wants FIRST-LAST, not %r" % args.frames)
    if args.keys:
        with open(args.keys, encoding="latin-1") as f:
            key_script = f.read()
    if not args.bin or not os.path.exists(args.bin):
        raise SystemExit("no program to compare: give --bin or set ROOMVIEW_BIN")

    lettering_path = os.environ.get("ROOMVIEW_LETTERING")
    lettering = roomview_model.load_lettering(lettering_path)
    masked_polygon = 0 if lettering_path else scene.LETTERING_POLYGON
    if masked_polygon:
        print("ROOMVIEW_LETTERING not set: pixels of the lettered polygon are not compared")

    states = roomview_model.frame_states(key_script)
    workdir = args.keep or tempfile.mkdtemp(prefix="roomview-compare-")
    os.makedirs(workdir, exist_ok=True)
    pictures = run_program(args.bin, workdir, key_script)
    names = [os.path.basename(p) for p in pictures]
    want_names = ["frame-%06d.png" % k for k in range(1, len(states) + 1)]
    failed = False
    skipped = 0
    if names != want_names:
        print("program dumped %d pictures %s; the script draws %d frames" %
              (len(names), names[:3] + (["..."] if len(names) > 3 else []), len(states)))
        failed = True

    for k, cam in enumerate(states, start=1):
        path = os.path.join(workdir, "dump", "frame-%06d.png" % k)
        if not os.path.exists(path) or k < first or (last is not None and k > last):
            continue
        fb = roomview_model.render_scene(cam, lettering, keep_info=True)
        skipped += fb.skipped
        if args.keep:
            with open(os.path.join(workdir, "model-%06d.raw" % k), "wb") as f:
                f.write(fb.back)
        diffs, masked = compare(k, read_picture(path), fb, masked_polygon)
        print("frame %d: %d pixels differ%s%s" % (
            k, len(diffs), ", %d lettering pixels skipped" % masked if masked_polygon else "",
            ", %d pixels without a plane point" % fb.skipped if fb.skipped else ""))
        failed |= bool(diffs)
    if not args.keep:
        import shutil
        shutil.rmtree(workdir, ignore_errors=True)
    if skipped:
        print("%d pixels without a plane point in the model, all skipped" % skipped)
    print("FAILED" if failed else "all pictures agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
