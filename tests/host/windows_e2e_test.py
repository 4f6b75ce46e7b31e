#!/usr/bin/env python3
"""The Windows program end to end under Wine.

    windows_e2e_test.py ROOMVIEW_EXE LINUX_ROOMVIEW

Runs roomview.exe through tools/wine-run (Wine's messages off, the build
folder's own prefix): --version; bad command lines and scripts, each refused
with exit 2 and one line; a headless walk in a folder, with a script, a dump
folder and a recording whose names are not ASCII, whose frames and recording
must equal the Linux program's for the same keys (the recording replacing an
earlier file only at the end); Ctrl+C in a console (Wine's, in tmux); and one
window run on a virtual X server that
shows the help, draws frames, and saves with F12 the pictures the headless
program draws after the same keys. Paths given to the program are relative
to its working folder, which Wine sees through its drive of the whole file
system.
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

import window_e2e_test as window
from e2e_common import REPORT, Failure, Recording, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "tools", "wine-run")
WALK_LINES = 40  # key lines of the seeded walk replayed by both programs
TIMEOUT = 180


def check(condition, message):
    if not condition:
        raise Failure(message)


def launcher(exe, workdir):
    """A program file that starts roomview.exe under Wine with its arguments,
    for the window test's helpers, which start a program by its path. Its
    prefix is the build folder's second one: Wine's desktop process, which
    shows the windows, is started once per prefix with the display of the
    first program, and the other tests' programs run without one."""
    path = os.path.join(workdir, "roomview-under-wine")
    prefix = os.path.join(os.path.dirname(exe), "wine-window")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nWINEPREFIX="%s" exec "%s" "%s" "$@"\n' % (prefix, os.path.abspath(WINE_RUN), exe))
    os.chmod(path, 0o755)
    return path


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)


def version_run(exe, linux, workdir):
    result = run([WINE_RUN, exe, "--version"], workdir)
    want = run([linux, "--version"], workdir).stdout
    check(result.returncode == 0 and result.stdout == want,
          "--version: exit %d, %r (the Linux program says %r)" % (result.returncode, result.stdout, want))


# Each is refused before anything runs: exit 2, one line on standard error,
# nothing on standard output.
BAD_INPUT = [
    (["--bogus"], "unknown option '--bogus'"),
    (["--video=tty"], "the terminal front end is not in the Windows build"),
    (["--keys=nowhere.keys"], "nowhere.keys: "),
    (["--keys=bad.keys"], "bad.keys"),
    (["--xms-kb=12x"], "--xms-kb: expected a whole number"),
    (["--window=10x10"], "--window: expected WIDTHxHEIGHT"),
]


def bad_input_run(exe, linux, workdir):
    with open(os.path.join(workdir, "bad.keys"), "w") as f:
        f.write("f\nno-such-key\n")
    for args, said in BAD_INPUT:
        result = run([WINE_RUN, exe, *args], workdir)
        err = result.stderr.decode("utf-8", "replace")
        check(result.returncode == 2, "%s: exit %d, %r" % (args, result.returncode, err))
        check(result.stdout == b"", "%s: wrote %r on standard output" % (args, result.stdout))
        check(err.count("\n") == 1 and err.startswith("roomview: ") and said in err,
              "%s: standard error %r, not one line saying %r" % (args, err, said))
    # No video capture in the Windows build: refused as the run begins, the
    # way a capture file that cannot be written is (exit 4), nothing made.
    with open(os.path.join(workdir, "good.keys"), "w") as f:
        f.write("enter\n")
    result = run([WINE_RUN, exe, "--keys=good.keys", "--capture=run.mkv"], workdir)
    err = result.stderr.decode("utf-8", "replace")
    check(result.returncode == 4 and err.count("\n") == 1 and "video capture is not in the Windows build" in err,
          "--capture: exit %d, %r" % (result.returncode, err))
    check(not os.path.exists(os.path.join(workdir, "run.mkv")), "--capture made run.mkv")


def frames_of(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
    return [os.path.join(folder, n) for n in names]


def walk_run(exe, linux, workdir):
    """The same walk headless by both programs, in folders named beyond ASCII."""
    source = os.path.join(HERE, "..", "golden", "seeded_walk.keys")
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")[:WALK_LINES]
    results = {}
    for name, command in (("windows", [WINE_RUN, exe]), ("linux", [linux])):
        where = os.path.join(workdir, name + "-é")
        os.makedirs(where)
        with open(os.path.join(where, "marche-é.keys"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(where, "rejoué-é.keys"), "w") as f:
            f.write("an earlier recording\n")
        result = run(command + ["--video=none", "--keys=marche-é.keys", "--dump=images-é",
                                "--record=rejoué-é.keys"], where)
        check(result.returncode == 0, "%s walk: exit %d, %r" % (name, result.returncode, result.stderr))
        check(REPORT.encode() in result.stdout, "%s walk: no report line in %r" % (name, result.stdout[-200:]))
        with open(os.path.join(where, "rejoué-é.keys"), "rb") as f:
            recorded = f.read()
        leftovers = [n for n in os.listdir(where) if n.startswith("rejoué-é.keys.")]
        check(not leftovers, "%s walk: temporary recording files left: %s" % (name, leftovers))
        results[name] = (frames_of(os.path.join(where, "images-é")), recorded)
    (win_frames, win_keys), (linux_frames, linux_keys) = results["windows"], results["linux"]
    check(len(win_frames) == len(linux_frames) >= WALK_LINES - 2,
          "%d frames under Windows, %d under Linux" % (len(win_frames), len(linux_frames)))
    for a, b in zip(win_frames, linux_frames):
        check(window.read_png(a)[2] == window.read_png(b)[2],
              "%s differs from the Linux program's frame" % os.path.basename(a))
    check(win_keys == linux_keys and win_keys.startswith(b"enter\n"),
          "the recordings differ: %r / %r" % (win_keys[:80], linux_keys[:80]))


def text_shown(shot):
    """Whether the window shows light grey text on black (the help screen)."""
    grey = sum(row.count((170, 170, 170)) for row in shot)
    return grey > 500


def headless_frames(program, workdir, key_lines):
    with open(os.path.join(workdir, "keys.txt"), "w") as f:
        f.write("\n".join(key_lines) + "\n")
    result = run([program, "--video=none", "--keys=keys.txt", "--dump=dump"], workdir)
    check(result.returncode == 0, "headless run: exit %d, %r" % (result.returncode, result.stderr))
    return frames_of(os.path.join(workdir, "dump"))


def window_run(exe, linux, workdir):
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        raise Failure("Xvfb and xdotool are needed (Debian packages xvfb, xdotool; ./test installs them)")
    server = window.XServer(workdir)
    program = launcher(exe, workdir)
    w = None
    try:
        w = window.Window(program, server.display, workdir)
        width, height = w.size()
        wait_for("the help screen", lambda: text_shown(window.screenshot(server.display, w.window,
                                                                          width, height)))
        w.in_frame_loop()
        start = f12_picture(w, 1)
        w.key_alone("Left", "left")
        turned = f12_picture(w, 2)
        w.key("Escape")
        w.recording.wait_frames(4)
        w.at_key_wait()
        w.key("Return")
        code = w.wait_end()
        out, err = w.stdout(), w.stderr()
    finally:
        if w:
            w.kill()
        server.stop()
    check(code == 0, "window run: exit %d, stderr %r" % (code, err))
    check(REPORT in out, "window run: no report line in %r" % out)
    frames = headless_frames(program, workdir, ["enter", "left", "escape"])
    check(window.same_picture(start, frames[0]), "the F12 picture of the start view differs from the headless frame")
    check(window.same_picture(turned, frames[-1]), "the F12 picture after Left differs from the headless frame")
    check(not window.same_picture(turned, frames[0]), "Left did not turn the camera")


def f12_picture(w, number):
    path = os.path.join(w.workdir, "roomview-%04d.png" % number)
    w.key("F12")
    wait_for(os.path.basename(path), lambda: os.path.exists(path) and os.path.getsize(path) > 0)
    return path


def interrupt_run(exe, linux, workdir):
    """Ctrl+C typed in the console ends a long walk as SIGINT does: exit 255,
    the recording of the frames shown written in place. The console is Wine's
    on a terminal of a private tmux server."""
    if not shutil.which("tmux"):
        raise Failure("tmux is needed (Debian package tmux; ./test installs it)")
    with open(os.path.join(workdir, "long.keys"), "w") as f:
        f.write("enter\n" + "left\n" * 100000)
    command = '%s %s --video=none --keys=long.keys --record=rec.keys >out.txt 2>err.txt; echo $? >code.txt' % (
        shlex.quote(os.path.abspath(WINE_RUN)), shlex.quote(exe))
    server = ["tmux", "-L", "roomview-windows-%d" % os.getpid()]
    subprocess.run(server + ["new-session", "-d", "-x", "100", "-y", "30", "-c", workdir,
                             command + "; sleep 30"], check=True, timeout=10)
    try:
        recording = Recording(os.path.join(workdir, "rec.keys"))
        recording.wait_frames(50)
        subprocess.run(server + ["send-keys", "C-c"], check=True, timeout=10)
        code_file = os.path.join(workdir, "code.txt")
        wait_for("the end of the run", lambda: os.path.exists(code_file) and open(code_file).read().strip())
        code = int(open(code_file).read())
    finally:
        subprocess.run(server + ["kill-server"], timeout=10)
    err = open(os.path.join(workdir, "err.txt"), "rb").read()
    check(code == 255, "Ctrl+C: exit %d, stderr %r" % (code, err))
    lines = open(os.path.join(workdir, "rec.keys")).read().split("\n")[:-1]
    check(50 <= len(lines) < 100000 and lines[0] == "enter" and set(lines[1:]) <= {"left"},
          "Ctrl+C: a recording of %d lines" % len(lines))
    leftovers = [n for n in os.listdir(workdir) if n.startswith("rec.keys.")]
    check(not leftovers, "Ctrl+C: temporary recording files left: %s" % leftovers)


RUNS = [("version", version_run), ("bad input", bad_input_run), ("headless walk", walk_run),
        ("interrupt", interrupt_run), ("window", window_run)]


def main():
    if len(sys.argv) != 3:
        print("usage: windows_e2e_test.py ROOMVIEW_EXE LINUX_ROOMVIEW", file=sys.stderr)
        return 2
    exe, linux = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.access(linux, os.X_OK):
        print("FAILED: the Linux program %s is missing (cmake --workflow --preset release builds it)" % linux)
        return 1
    top = tempfile.mkdtemp(prefix="roomview-windows-")
    try:
        for name, test in RUNS:
            workdir = os.path.join(top, name.replace(" ", "-"))
            os.makedirs(workdir)
            test(exe, linux, workdir)
            print("passed: " + name)
        return 0
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
