#!/usr/bin/env python3
"""Computes, from a key script, the pictures the viewer must show.

    roomview_model.py --keys FILE --frames 1,5,9 --out DIR [--lettering FILE]

writes DIR/frame-NNNNNN.raw, 64000 palette bytes each, row after row.
Frame 1 is drawn with the start camera.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import controls          # noqa: E402
import geometry          # noqa: E402
import raster            # noqa: E402
import scene             # noqa: E402


def textures(lettering):
    return {1: scene.CHECKER, 2: lettering, 3: scene.DOTS}


def render_scene(cam, lettering, keep_info=False, work=None):
    """One frame into fresh buffers; work is the pair of clip work arrays,
    whose stale slots a degenerate intersection may leave in place."""
    fb = raster.FrameBuffers(keep_info)
    if work is None:
        work = (geometry.new_work_array(), geometry.new_work_array())
    cv = geometry.transform_vertices(cam)
    frames = geometry.build_texture_frames(cv)
    tex = textures(lettering)
    for number, (corners, tid) in enumerate(scene.POLYGONS, start=1):
        c1, c2, c3, c4 = (cv[k - 1] for k in corners)
        outline = [None, c1, c2, c4, c3]
        count, points = geometry.clip_to_view(outline, work[0], work[1])
        if count == 0 or tid not in tex:
            continue
        raster.draw_textured_polygon(frames[number - 1], count & 0xFF, points,
                                     tex[tid], fb, number)
    return fb


def load_lettering(path):
    if path is None:
        return scene.placeholder_lettering()
    with open(path, "rb") as f:
        return scene.lettering_from_bytes(f.read())


def frame_states(keys_text):
    return controls.camera_states(controls.parse_script(keys_text))


def parse_frames(text):
    return sorted({int(v) for v in text.split(",") if v.strip()})


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--keys", required=True, help="key script")
    ap.add_argument("--frames", required=True, help="frame numbers, e.g. 1,5,9")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--lettering", help="640 raw bytes of the lettering texels "
                    "(default: a placeholder of the model's own)")
    args = ap.parse_args(argv)
    with open(args.keys, encoding="latin-1") as f:
        states = frame_states(f.read())
    wanted = parse_frames(args.frames)
    missing = [k for k in wanted if not 1 <= k <= len(states)]
    if missing:
        ap.error("the script draws %d frames; no frame %s" %
                 (len(states), ",".join(map(str, missing))))
    lettering = load_lettering(args.lettering)
    os.makedirs(args.out, exist_ok=True)
    for k in wanted:
        t0 = time.monotonic()
        fb = render_scene(states[k - 1], lettering)
        path = os.path.join(args.out, "frame-%06d.raw" % k)
        with open(path, "wb") as f:
            f.write(fb.back)
        print("frame %d: %.1f s" % (k, time.monotonic() - t0), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
