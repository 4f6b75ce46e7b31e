#!/usr/bin/env python3
"""Writes the golden bytes of the geometry tests' pose-by-pose checks: for
each camera pose the tests use, the 12 camera-space vertices and the 7
texture frames of the built-in room as the model computes them.

    tools/model/stepwise_golden.py [DIR]

writes DIR/camera_golden.inc and DIR/texture_frames_golden.inc (DIR
defaults to tests/geometry). Every 6-byte real is written as one integer:
its six bytes, the first the lowest. Rerun it and commit the result whenever
the model's arithmetic changes on purpose.
"""

import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import geometry                           # noqa: E402
from x87 import n48, nearest_ext, real48_to_bytes  # noqa: E402

DEFAULT_DIR = os.path.normpath(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "geometry"))

# The camera test's poses (pitch, yaw, cam_x, cam_y, cam_z) as written there,
# each the nearest working-format value, then stored.
CAMERA_POSES = [
    ("0.35", "-0.8", "0.2", "-0.4", "1.6"),
    ("-1.3", "2.9", "-1.0", "0.6", "-2.2"),
    ("12.0", "-30.5", "0.0", "0.0", "0.0"),
]

FRAME_POSE_COUNT = 64
FRAME_POSE_SPANS = (3, 3, Fraction(3, 2), Fraction(3, 2), 4)


def stored(value):
    return n48(nearest_ext(Fraction(value)))


def frame_poses():
    """The texture-frame test's poses: a 32-bit linear congruential sequence
    from 12345, each draw (seed >> 8) / 2^24 * 2 * span - span, exact in the
    working format, then stored."""
    seed = 12345
    poses = []
    for _ in range(FRAME_POSE_COUNT):
        pose = []
        for span in FRAME_POSE_SPANS:
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            pose.append(n48(nearest_ext(Fraction(seed >> 8, 1 << 24) * 2 * span - span)))
        poses.append(tuple(pose))
    return poses


def camera(pose):
    return geometry.CameraState(*pose)


def packed(r):
    return "0x%012x" % int.from_bytes(real48_to_bytes(r), "little")


def point(p):
    return "{%s}" % ", ".join(packed(c) for c in p)


def header(name):
    return [
        "// %s - written by tools/model/stepwise_golden.py from the model; do" % name,
        "// not edit. Each 6-byte real is its six bytes, the first the lowest.",
        "",
    ]


def camera_lines():
    lines = header("camera_golden.inc") + [
        "// Camera poses (pitch, yaw, cam_x, cam_y, cam_z) and the camera-space",
        "// vertices of the room's 12 world vertices.",
        "constexpr GoldenVertices GOLDEN_VERTICES[] = {",
    ]
    for text in CAMERA_POSES:
        pose = tuple(stored(v) for v in text)
        cv = geometry.transform_vertices(camera(pose))
        lines.append("    {{%s},  // %s" % (", ".join(packed(c) for c in pose), ", ".join(text)))
        lines += ["     {%s," % point(cv[0])] + ["      %s," % point(p) for p in cv[1:]]
        lines[-1] = lines[-1][:-1] + "}},"
    return lines + ["};"]


def frame_lines():
    lines = header("texture_frames_golden.inc") + [
        "// Camera poses and the room's 7 frames (axis_s, axis_t, origin) for each.",
        "constexpr GoldenFrames GOLDEN_FRAMES[] = {",
    ]
    for pose in frame_poses():
        frames = geometry.build_texture_frames(geometry.transform_vertices(camera(pose)))
        lines.append("    {{%s}," % ", ".join(packed(c) for c in pose))
        body = ["{%s, %s, %s}" % (point(a), point(b), point(o)) for a, b, o in frames]
        lines += ["     {%s," % body[0]] + ["      %s," % f for f in body[1:]]
        lines[-1] = lines[-1][:-1] + "}},"
    return lines + ["};"]


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    out = argv[1] if len(argv) > 1 else DEFAULT_DIR
    write(os.path.join(out, "camera_golden.inc"), camera_lines())
    write(os.path.join(out, "texture_frames_golden.inc"), frame_lines())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
