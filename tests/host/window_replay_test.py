#!/usr/bin/env python3
"""A key script replayed in the window, on a virtual X server.

    window_replay_test.py ROOMVIEW_BINARY

The replay is paced (it takes at least as long as its frames at the rate),
Space pauses it on a frame that is the headless front end's frame of the same
number, '.' and the right arrow step one frame each, '+' and '-' change the
rate shown in the title, and once the script's lines run out the live
keyboard takes over: Ctrl+F5 writes a capture, Escape ends the run. The
recording of the run is the script's lines, then the live ones. Exits 77
(skipped) when Xvfb is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_common import REPORT, SKIPPED, WAIT, Failure, Recording, wait_for, wait_idle
from window_e2e_test import (XServer, check, find_window, frame_colours, headless_pictures, screenshot,
                             shows_picture)

RATE = 35
# Line 1 at the help, then a line per frame: moves between still frames.
MOVES = ["left", "f", "f", "up", "right", "g", "v", "delete", "pagedown", "b", "down", "f"]
SCRIPT = ["enter"] + [m for move in MOVES for m in (move, "", "", "", "", "")]
TITLE = re.compile(r"roomview - replay frame (\d+) (paused|at \d+/s|at max)( - .*)?$")


class Replay:
    def __init__(self, binary, display, workdir):
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.display, self.workdir = display, workdir
        script = os.path.join(workdir, "walk.keys")
        with open(script, "w") as f:
            f.write("\n".join(SCRIPT) + "\n")
        self.err_path = os.path.join(workdir, "stderr")
        self.out_path = os.path.join(workdir, "stdout")
        self.process = subprocess.Popen(
            [binary, "--keys=" + script, "--rate=%d" % RATE, "--scale=integer", "--record=recorded.txt"],
            cwd=workdir, env=self.env, stdin=subprocess.DEVNULL, stdout=open(self.out_path, "wb"),
            stderr=open(self.err_path, "wb"))
        self.recording = Recording(os.path.join(workdir, "recorded.txt"))
        self.window = find_window(self.xdotool, "^roomview")
        self.xdotool("windowfocus", "--sync", self.window)

    def xdotool(self, *args, timeout=10.0):
        if self.process.poll() is not None:
            raise Failure("roomview ended early, exit %d: %s" % (self.process.returncode, self.stderr()))
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=timeout,
                                text=True)
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def title(self):
        return self.xdotool("getwindowname", self.window).strip()

    def state(self):
        """(frame, state words) while replaying, None after."""
        m = TITLE.match(self.title())
        return (int(m.group(1)), m.group(2)) if m else None

    def key(self, name):
        self.xdotool("key", name)

    def stderr(self):
        return open(self.err_path, encoding="utf-8", errors="replace").read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def shows_frame(replay, frames, number):
    """Whether the window shows headless frame `number` (1 is the first)."""
    frame = frame_colours(frames[number - 1])
    return shows_picture(screenshot(replay.display, replay.window, 960, 720), frame, (0, 0, 960, 720))


def paused_on(replay):
    state = wait_for("the replay paused", lambda: (lambda s: s if s and s[1] == "paused" else None)(replay.state()))
    return state[0]


def replay_run(binary, display, workdir):
    frames = headless_pictures(binary, workdir, SCRIPT)
    check(len(frames) == len(SCRIPT), "headless gave %d frames" % len(frames))
    replay = Replay(binary, display, workdir)
    try:
        # Paced: 14 frames take 14 ticks (give or take the title's lag).
        first = wait_for("the replay past frame 10", lambda: (replay.state() or (0,))[0] >= 10 and replay.state())
        since = time.monotonic()
        later = wait_for("14 frames more", lambda: (replay.state() or (0,))[0] >= first[0] + 14 and replay.state())
        took = time.monotonic() - since
        check(took > (later[0] - first[0]) / RATE - 0.25,
              "frames %d to %d in %.2f s at %d/s" % (first[0], later[0], took, RATE))
        replay.key("space")
        held = paused_on(replay)
        wait_for("frame %d on screen" % held, lambda: shows_frame(replay, frames, held))
        time.sleep(0.5)
        check(replay.state() == (held, "paused"), "the replay moved while paused: %s" % replay.title())
        check(replay.recording.frames() == held, "frames were shown while paused")
        for key in ("period", "Right"):
            replay.key(key)
            held += 1
            wait_for("a step to frame %d" % held, lambda: replay.state() == (held, "paused"))
            wait_for("frame %d on screen" % held, lambda: shows_frame(replay, frames, held))
        replay.key("space")
        wait_for("the replay playing again", lambda: (replay.state() or (0, ""))[1] == "at %d/s" % RATE)
        replay.key("plus")
        wait_for("the rate doubled", lambda: (replay.state() or (0, ""))[1] == "at %d/s" % (2 * RATE))
        replay.key("minus")
        wait_for("the rate halved", lambda: (replay.state() or (0, ""))[1] == "at %d/s" % RATE)

        # The lines run out: the live keyboard from then on.
        wait_for("the live keyboard", lambda: replay.state() is None, timeout=WAIT * 2)
        replay.key("ctrl+F5")
        wait_for("capturing in the title", lambda: "capturing" in replay.title())
        count = replay.recording.frames()
        replay.recording.wait_frames(count + 5)
        replay.key("ctrl+F5")
        wait_for("the capture saved", lambda: "capture saved as roomview-0001.mkv" in replay.stderr())
        capture = open(os.path.join(workdir, "roomview-0001.mkv"), "rb").read(4)
        check(capture == b"\x1a\x45\xdf\xa3", "roomview-0001.mkv is no Matroska file")
        replay.key("Escape")
        wait_idle(replay.process.pid, "the report")
        replay.key("Return")
        code = replay.process.wait(WAIT)
    finally:
        replay.kill()
    check(code == 0, "exit code %d: %s" % (code, replay.stderr()))
    check(REPORT in open(replay.out_path, encoding="utf-8").read(), "no report line")
    lines = replay.recording.lines()
    check(lines[:len(SCRIPT)] == SCRIPT, "the recording does not start with the script: %r" % lines[:5])
    check(len(lines) > len(SCRIPT) + 5 and lines[-1] == "escape",
          "the recording does not go on with the live keys: %r" % lines[len(SCRIPT) - 2:])


def main():
    if len(sys.argv) != 2:
        print("usage: window_replay_test.py ROOMVIEW_BINARY", file=sys.stderr)
        return 2
    if not shutil.which("Xvfb"):
        print("SKIPPED: Xvfb is not installed (Debian package xvfb; ./test installs it)")
        return SKIPPED
    binary = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="roomview-replay-")
    server = None
    try:
        server = XServer(top)
        replay_run(binary, server.display, top)
        print("passed: window replay")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if server:
            server.stop()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
