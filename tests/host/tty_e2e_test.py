#!/usr/bin/env python3
"""The terminal front end end to end, inside tmux.

    tty_e2e_test.py ROOMVIEW_BINARY

Runs the program in a tmux pane on a private server and checks (waiting
for what the program shows, and for the frames its --record file counts,
never for a fixed time): the help
screen as text with the cursor after its last line; a terminal too small for
the help (a message) and back; the pictures (cursor hidden), and a terminal
too small for them; arrows, letters,
Delete, Page Down and an accented letter read as the PC keys (through
--record); Escape; the report line, exit code 0, the key that ended the final
wait left for the shell, and the terminal's modes (stty -g) as before. Two more
runs stop in the frame loop with Ctrl+C (exit 255), SIGTERM, SIGHUP and
SIGABRT (128 + the signal), also with the modes and the screen restored. Exits 77 (skipped) when tmux is not installed.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_common import REPORT, SKIPPED, WAIT, Failure, Recording, wait_for, wait_idle

HELP_FIRST = "tourner à gauche = flèche gauche"
HELP_LAST = " Attachez votre ceinture et appuiez sur un touche... "
# Every run records its keys here (in its work folder): the file gains a
# line as each frame is shown, which is how a run knows frames have passed.
RECORD = "keys.txt"


class Tmux:
    servers = 0

    def __init__(self, work):
        self.work = work
        self.new_socket()

    def new_socket(self):
        # A new server for every start: a server being killed still holds
        # its socket for a moment.
        Tmux.servers += 1
        self.socket = "roomview-tty-e2e-%d-%d" % (os.getpid(), Tmux.servers)

    def run(self, *args, check=True):
        r = subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null"] + list(args),
                           capture_output=True, text=True, timeout=WAIT)
        if check and r.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def start(self, script, columns=100, rows=30):
        self.kill()
        self.new_socket()
        # The recording of a run before in the same folder would count its frames.
        for name in glob.glob(os.path.join(glob.escape(self.work), RECORD + "*")):
            os.remove(name)
        env_script = os.path.join(self.work, "pane.sh")
        with open(env_script, "w") as f:
            f.write(script)
        self.run("new-session", "-d", "-x", str(columns), "-y", str(rows), "sh " + env_script)
        self.run("set-option", "-g", "remain-on-exit", "on")

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "0")

    def lines(self):
        return [line.rstrip() for line in self.screen().split("\n")]

    def value(self, name):
        return self.run("display-message", "-p", "-t", "0", "#{%s}" % name).strip()

    def keys(self, *keys):
        self.run("send-keys", "-t", "0", *keys)

    def resize(self, columns, rows):
        self.run("resize-window", "-t", "0", "-x", str(columns), "-y", str(rows))

    def kill(self):
        self.run("kill-server", check=False)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def pane_script(work, binary, extra="", env="export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color",
                redirect="", video="--video=tty"):
    """The pane's shell: modes before, the run, exit code, modes after, then
    the first line the shell reads."""
    return f"""
ulimit -c 0
set -m  # job control: the program in its own process group, as from a prompt
unset COLORTERM
{env}
cd '{work}'
stty -g > before
'{binary}' {video} --record={RECORD} {extra} {redirect}
echo $? > code.tmp
stty -g > after
mv code.tmp code
IFS= read -r line
printf '%s' "$line" > shell_line
sleep 60
"""


def check_full_run(tmux, work, binary):
    tmux.start(pane_script(work, binary))
    recording = Recording(os.path.join(work, RECORD))
    wait_for("the help screen", lambda: HELP_LAST.rstrip() in tmux.screen())
    lines = tmux.lines()
    if lines[0] != HELP_FIRST:
        raise Failure("help line 1 is %r" % lines[0])
    if lines[14] != HELP_LAST.rstrip():
        raise Failure("help line 15 is %r" % lines[14])
    if "Page Down" not in lines[7] or "tête" not in lines[2]:
        raise Failure("help lines: %r" % lines[:15])
    cursor = (tmux.value("cursor_y"), tmux.value("cursor_x"))
    if cursor != ("14", str(len(HELP_LAST))):
        raise Failure("cursor at row, column %s, not after the help" % (cursor,))

    # Too small for the text screen: a message; large enough again: the help.
    tmux.resize(60, 20)
    wait_for("the too-small message", lambda: "Terminal too small" in tmux.screen())
    if HELP_FIRST in tmux.screen():
        raise Failure("the help is shown in a terminal too small for it")
    # 15 rows hold the help; 14 do not.
    tmux.resize(80, 15)
    wait_for("the help in 15 rows", lambda: tmux.lines()[0] == HELP_FIRST)
    if tmux.lines()[14] != HELP_LAST.rstrip():
        raise Failure("help line 15 in a terminal of 15 rows: %r" % tmux.lines()[14])
    tmux.resize(80, 14)
    wait_for("the too-small message", lambda: "80 x 15 needed" in tmux.screen())
    tmux.resize(100, 30)
    wait_for("the help again", lambda: tmux.lines()[0] == HELP_FIRST)

    tmux.keys("x")
    wait_for("the pictures", lambda: HELP_FIRST not in tmux.screen() and tmux.value("cursor_flag") == "0")
    if tmux.value("alternate_on") != "1":
        raise Failure("the pictures are not on the alternate screen")
    tmux.resize(30, 10)
    wait_for("the too-small message", lambda: "Terminal too small" in tmux.screen())
    tmux.resize(100, 30)
    wait_for("the pictures again", lambda: "Terminal too small" not in tmux.screen())
    keys = [("Up", "up"), ("Left", "left"), ("f", "f"), ("b", "b"), ("DC", "delete"),
            ("NPage", "pagedown"), ("Right", "right"), ("Down", "down"), ("é", "\u00e9"),
            ("Home", "home")]
    for key, token in keys:
        recording.type_alone(lambda: tmux.keys(key), token)
    tmux.keys("Escape")
    wait_for("the report", lambda: REPORT in tmux.screen())
    wait_for("the report's hint on the last row",
             lambda: tmux.screen().rstrip("\n").split("\n")[-1].strip() == "(roomview: a key ends the run)")
    if tmux.value("alternate_on") != "1":
        raise Failure("the report left the alternate screen before its key")
    try:
        wait_idle(pane_child(tmux), "the report's key wait")
    except Failure:
        if os.path.exists(os.path.join(work, "code")):
            raise Failure("the program ended without the report's key")
        raise
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    tmux.keys("Enter")
    wait_for("the shell's line", lambda: os.path.exists(os.path.join(work, "shell_line")))

    code = read(os.path.join(work, "code")).strip()
    if code != "0":
        raise Failure("exit code %s, not 0" % code)
    if read(os.path.join(work, "before")) != read(os.path.join(work, "after")):
        raise Failure("terminal modes changed: %r then %r" %
                      (read(os.path.join(work, "before")), read(os.path.join(work, "after"))))
    if read(os.path.join(work, "shell_line")) != "q":
        raise Failure("the shell read %r, not the key that ended the wait" %
                      read(os.path.join(work, "shell_line")))
    if tmux.value("alternate_on") != "0" or tmux.value("cursor_flag") != "1":
        raise Failure("the normal screen and its cursor are not back")
    report = [line for line in tmux.lines() if line.startswith(REPORT)]
    if len(report) != 1:
        raise Failure("the report line is not on the normal screen: %r" % tmux.lines())

    recorded = [line.strip() for line in read(os.path.join(work, RECORD)).split("\n")]
    if recorded[0] != "x":
        raise Failure("help keys recorded as %r" % recorded[0])
    # Each key as the PC codes it, in the order typed, each read alone.
    reads = [line for line in recorded[1:] if line]
    typed = " ".join(reads).split()
    if len(reads) != len(typed):
        raise Failure("keys read together: %r" % reads)
    expected = ["up", "left", "f", "b", "delete", "pagedown", "right", "down", "\u00e9", "home", "escape"]
    if typed != expected:
        raise Failure("keys read %r, not %r" % (typed, expected))


def check_stop(tmux, work, binary, stop, expected_code):
    tmux.start(pane_script(work, binary))
    wait_for("the help screen", lambda: HELP_LAST.rstrip() in tmux.screen())
    tmux.keys("Enter")
    Recording(os.path.join(work, RECORD)).wait_frames(2)   # in the frame loop
    stop()
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    code = read(os.path.join(work, "code")).strip()
    if code != str(expected_code):
        raise Failure("exit code %s, not %d" % (code, expected_code))
    if read(os.path.join(work, "before")) != read(os.path.join(work, "after")):
        raise Failure("terminal modes changed after the stop")
    if tmux.value("alternate_on") != "0" or tmux.value("cursor_flag") != "1":
        raise Failure("the normal screen and its cursor are not back after the stop")



def run_to_report(tmux, work):
    """Help, one picture, Escape, the report's key; the exit code."""
    wait_for("the help screen", lambda: "Attachez votre ceinture" in tmux.screen())
    tmux.keys("Enter")
    wait_for("the pictures", lambda: tmux.value("cursor_flag") == "0")
    Recording(os.path.join(work, RECORD)).wait_frames(2)
    tmux.keys("Escape")
    wait_for("the report", lambda: "images par secondes" in tmux.screen())
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    return read(os.path.join(work, "code")).strip()


def frame_interval(recording, frames=3):
    """Seconds between shown frames, as the run goes now: the replay's rate
    where the machine keeps up with it, longer where it does not (under an
    emulator, with the sanitizers)."""
    n = recording.frames()
    start = time.monotonic()
    recording.wait_frames(n + frames)
    return (time.monotonic() - start) / frames


def steady_frames(recording, span):
    """The frame count, if it stays the same for span seconds."""
    n = recording.frames()
    time.sleep(span)
    return n if n and recording.frames() == n else None


def check_replay(tmux, work, binary):
    """--keys in the terminal: paced, Space pauses (no frame shown while
    paused), '.' steps one frame, and when the lines run out the live keys
    take over; the recording is the script's lines, then the live ones."""
    script = ["enter"] + ["left", "", "f", ""] * 10
    with open(os.path.join(work, "walk.keys"), "w") as f:
        f.write("\n".join(script) + "\n")
    tmux.start(pane_script(work, binary, extra="--keys=walk.keys --rate=20"))
    recording = Recording(os.path.join(work, RECORD))
    recording.wait_frames(5)
    # No frame for several frames' time is a pause, however slowly they come.
    span = max(0.25, 4 * frame_interval(recording))
    tmux.keys("Space")
    held = wait_for("the pause", lambda: steady_frames(recording, span))
    time.sleep(2 * span)
    if recording.frames() != held:
        raise Failure("frames shown while paused: %d, then %d" % (held, recording.frames()))
    tmux.keys(".")
    recording.wait_frames(held + 1)
    time.sleep(span)
    if recording.frames() != held + 1:
        raise Failure("'.' showed %d frames, not one" % (recording.frames() - held))
    tmux.keys("Space")
    recording.wait_frames(len(script) + 3)   # past the script: live
    tmux.keys("Escape")
    wait_for("the report", lambda: "images par secondes" in tmux.screen())
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    if read(os.path.join(work, "code")).strip() != "0":
        raise Failure("exit code %s" % read(os.path.join(work, "code")))
    lines = recording.lines()
    if lines[:len(script)] != script or lines[-1] != "escape":
        raise Failure("recorded %r ... %r" % (lines[:3], lines[-3:]))


# Replays that end the frame loop themselves: the script's own Escape, or the
# one --then=escape types once the lines run out; the run goes on to its
# report, whose key is the user's.
ENDING_REPLAYS = [
    ("replay ending with its Escape", ["enter", "left", "f", "", "escape"], "", []),
    ("replay, then Escape", ["enter", "left", "f", "", "right"], "--then=escape", ["escape"]),
]


def check_ending_replay(tmux, work, binary, script, option, typed):
    with open(os.path.join(work, "walk.keys"), "w") as f:
        f.write("\n".join(script) + "\n")
    tmux.start(pane_script(work, binary, extra="--keys=walk.keys " + option))
    wait_for("the report", lambda: "images par secondes" in tmux.screen())
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    if read(os.path.join(work, "code")).strip() != "0":
        raise Failure("exit code %s" % read(os.path.join(work, "code")))
    lines = Recording(os.path.join(work, RECORD)).lines()
    if lines != script + typed:
        raise Failure("recorded %r" % lines)


def check_redirected(tmux, work, binary):
    """`roomview > file` and `roomview | cat > file`: the screens on the
    terminal, the report line in the file only."""
    for redirect in ["> out.txt", "| cat > out.txt"]:
        for name in ["code", "out.txt"]:
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        tmux.start(pane_script(work, binary, redirect=redirect))
        code = run_to_report(tmux, work)
        if code != "0":
            raise Failure("%s: exit code %s" % (redirect, code))
        out = read(os.path.join(work, "out.txt"))
        if REPORT not in out or HELP_FIRST in out or "\x1b" in out:
            raise Failure("%s: the file holds %r, not the report line alone" % (redirect, out))
        tmux.keys("Enter")
        wait_for("the shell's line", lambda: os.path.exists(os.path.join(work, "shell_line")))
        if any(line.startswith(REPORT) for line in tmux.lines()):
            raise Failure("%s: the report line is on the terminal too" % redirect)
        os.remove(os.path.join(work, "shell_line"))
        tmux.kill()


def check_plain_locale(tmux, work, binary):
    """LC_ALL=C: the help transliterated to ASCII, the pictures of coloured
    spaces (no byte above 127 reaches the terminal), the report in ASCII."""
    tmux.start(pane_script(work, binary, env="export LC_ALL=C TERM=xterm-256color",
                           redirect="| tee out.txt"), columns=90, rows=30)
    wait_for("the help screen", lambda: "Attachez votre ceinture" in tmux.screen())
    lines = tmux.lines()
    if lines[0] != "tourner a gauche = fleche gauche" or lines[2] != "tourner la tete en haut = fleche haut":
        raise Failure("the help in ASCII: %r" % lines[:3])
    tmux.keys("Enter")
    wait_for("the pictures", lambda: tmux.value("cursor_flag") == "0")
    Recording(os.path.join(work, RECORD)).wait_frames(2)
    picture = wait_for("a coloured picture",
                       lambda: (lambda p: "48;5;" in p and p)(
                           tmux.run("capture-pane", "-p", "-e", "-t", "0")))
    if any(ord(ch) > 127 for ch in picture):
        raise Failure("the picture holds characters the locale cannot show")
    if "48;5;" not in picture or picture.replace(" ", "").strip() == "":
        raise Failure("no coloured cells in the picture: %r" % picture[:300])
    text = tmux.lines()
    if any(line.strip(" ") for line in text):
        raise Failure("the picture holds characters other than spaces: %r" % text[:3])
    tmux.keys("Escape")
    wait_for("the report", lambda: "images par secondes" in tmux.screen())
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
    out = open(os.path.join(work, "out.txt"), "rb").read()
    if b"qui effrayent: " not in out:
        raise Failure("the report in ASCII: %r" % out)


def check_latin1(tmux, work, binary):
    """A Latin-1 locale: the report line, redirected, in Latin-1."""
    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "ISO-8859-1",
                           os.path.join(locales, "fr_FR.ISO-8859-1")], capture_output=True)
    if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, "fr_FR.ISO-8859-1")):
        print("no Latin-1 locale can be made here (Debian package locales): skipped")
        return
    # glibc's newlocale loses a few bytes for each locale it loads from
    # LOCPATH: the sanitizer build's leak check is off for this run.
    tmux.start(pane_script(work, binary, env="export LOCPATH=%s LC_ALL=fr_FR.ISO-8859-1 TERM=xterm-256color "
                           "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" % locales,
                           redirect="> out.txt"))
    code = run_to_report(tmux, work)
    out = open(os.path.join(work, "out.txt"), "rb").read()
    if code != "0" or b"qui \xe9ffrayent: " not in out:
        raise Failure("exit code %s, report %r" % (code, out))


def check_few_colours(tmux, work, binary):
    """TERM=xterm (8 colours) and TERM=linux: only the colours they have."""
    for term, allowed in [("xterm", "34"), ("linux", "134")]:
        if os.path.exists(os.path.join(work, "code")):
            os.remove(os.path.join(work, "code"))
        tmux.start(pane_script(work, binary, env="export LC_ALL=C.UTF-8 TERM=" + term))
        wait_for("the help screen", lambda: "Attachez votre ceinture" in tmux.screen())
        tmux.keys("Enter")
        wait_for("the pictures", lambda: tmux.value("cursor_flag") == "0")
        Recording(os.path.join(work, RECORD)).wait_frames(2)
        # The pane's own rendering of what it was sent: SGR codes only of
        # the 8 colours (and bold on the console, for the bright ones).
        def colour_codes():
            picture = tmux.run("capture-pane", "-p", "-e", "-t", "0")
            codes = set()
            for sgr in picture.split("\x1b[")[1:]:
                params = sgr.split("m")[0]
                codes.update(p for p in params.split(";") if p)
            return codes if any(c.startswith("4") for c in codes) else None
        codes = wait_for("a coloured picture", colour_codes)
        extended = [c for c in codes if c in ("38", "48") or (len(c) == 2 and c[0] not in allowed + "0")]
        if extended or not any(c.startswith("4") for c in codes):
            raise Failure("TERM=%s: colour codes %s" % (term, sorted(codes)))
        tmux.keys("Escape")
        wait_for("the report", lambda: "images par secondes" in tmux.screen())
        tmux.keys("q")
        wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))
        # Said once, on the normal screen: how to see every colour.
        told = tmux.screen().replace("\n", "").count("xterm-256color or COLORTERM=truecolor shows them all")
        if told != (1 if term == "xterm" else 0):
            raise Failure("TERM=%s: the hint about colours said %d times" % (term, told))
        tmux.kill()


def check_small_message(tmux, work, binary):
    """At 40 x 12 the message for the pictures wraps and names the size needed."""
    tmux.start(pane_script(work, binary), columns=40, rows=12)
    wait_for("the help's message", lambda: "Terminal too small" in tmux.screen())
    tmux.keys("Enter")
    wait_for("the pictures' message", lambda: "picture" in tmux.screen())
    lines = [line for line in tmux.lines() if line]
    if lines != ["Terminal too small for the picture: 40 x", "15 needed, 40 x 12 here"]:
        raise Failure("message %r" % lines)
    tmux.keys("Escape")
    # The run ends before its folder is removed: the pane's shell writes
    # the exit code and the modes there once the program is gone. (The
    # report's text screen does not fit either, and says so.)
    wait_for("the report's message", lambda: "for the text screen" in tmux.screen())
    tmux.keys("q")
    wait_for("the exit code", lambda: os.path.exists(os.path.join(work, "code")))


def check_no_display_server(tmux, work, binary):
    """A DISPLAY that names no server: one line saying so, then the terminal."""
    number = next(n for n in range(4000 + os.getpid() % 1000, 6000)
                  if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    tmux.start(pane_script(work, binary, video="", redirect="2> err.txt",
                           # The display libraries (D-Bus) leak at exit, as in the
                           # window's runs: no leak check in the sanitizer build.
                           env="export LC_ALL=C.UTF-8 TERM=tmux-256color DISPLAY=:%d "
                           "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; unset WAYLAND_DISPLAY"
                           % number))
    code = run_to_report(tmux, work)
    err = read(os.path.join(work, "err.txt"))
    if code != "0" or err != "roomview: no display server answers at DISPLAY=:%d; drawing in the terminal\n" % number:
        raise Failure("exit code %s, stderr %r" % (code, err))


def check_refusals(binary):
    """Without a terminal that can draw, one line that says what is missing
    and what to use instead, exit 2, nothing else."""
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    cases = [
        ("TERM=dumb", ["--video=tty"], dict(env, TERM="dumb"), False, "TERM=dumb) cannot place the cursor"),
        ("TERM unknown", ["--video=tty"], dict(env, TERM="no-such-term"), False, "not in the terminfo database"),
        ("no controlling terminal", ["--video=tty"], dict(env, TERM="xterm"), True, "no controlling terminal"),
        ("no terminal, no display", [], dict(env, TERM="xterm"), True, "no controlling terminal"),
    ]
    for name, args, case_env, detached, says in cases:
        r = subprocess.run([binary] + args, env=case_env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=WAIT, start_new_session=detached)
        err = r.stderr.decode("utf-8", "replace")
        if r.returncode != 2 or says not in err or "--video=none" not in err or err.count("\n") != 1 or r.stdout:
            raise Failure("%s: exit %d, stderr %r" % (name, r.returncode, err))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped", file=sys.stderr)
        return SKIPPED
    binary = os.path.abspath(sys.argv[1])
    failures = []
    def kill_with(sig):
        return lambda t: os.kill(pane_child(t), sig)
    stops = [
        ("Ctrl+C", lambda t: t.keys("C-c"), 255),
        ("SIGTERM", kill_with(signal.SIGTERM), 128 + signal.SIGTERM),
        ("SIGHUP", kill_with(signal.SIGHUP), 128 + signal.SIGHUP),
        ("SIGABRT, a crash", kill_with(signal.SIGABRT), 128 + signal.SIGABRT),
    ]
    runs = [("full run", lambda t, w: check_full_run(t, w, binary)),
            ("redirected output", lambda t, w: check_redirected(t, w, binary)),
            ("replay", lambda t, w: check_replay(t, w, binary)),
            ("plain C locale", lambda t, w: check_plain_locale(t, w, binary)),
            ("Latin-1 locale", lambda t, w: check_latin1(t, w, binary)),
            ("8 colours, Linux console", lambda t, w: check_few_colours(t, w, binary)),
            ("too small at 40 x 12", lambda t, w: check_small_message(t, w, binary)),
            ("no terminal that can draw", lambda t, w: check_refusals(binary)),
            ("DISPLAY with no server", lambda t, w: check_no_display_server(t, w, binary))]
    for name, script, option, typed in ENDING_REPLAYS:
        runs.append((name, lambda t, w, s=script, o=option, k=typed: check_ending_replay(t, w, binary, s, o, k)))
    for name, stop, code in stops:
        runs.append((name, lambda t, w, stop=stop, code=code: check_stop(t, w, binary, lambda: stop(t), code)))
    for name, run in runs:
        with tempfile.TemporaryDirectory() as work:
            tmux = Tmux(work)
            try:
                run(tmux, work)
                print("ok: " + name)
            except Failure as e:
                failures.append("%s: %s\n%s" % (name, e, tmux.screen() if tmux.run("ls", check=False) else ""))
            finally:
                tmux.kill()
    for f in failures:
        print("FAILED " + f, file=sys.stderr)
    return 1 if failures else 0


def pane_child(tmux):
    """The program: the child of the pane's shell."""
    shell = tmux.value("pane_pid")
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = read("/proc/%s/stat" % entry)
        except OSError:
            continue
        if stat[stat.rindex(")") + 2:].split()[1] == shell:
            children.append(int(entry))
    if len(children) != 1:
        raise Failure("the pane's shell has children %r" % children)
    return children[0]


if __name__ == "__main__":
    sys.exit(main())
