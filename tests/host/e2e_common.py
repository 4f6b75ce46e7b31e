"""What the end-to-end runs of the window and the terminal share: the
constants, a wait for a condition, and the two signs that the program has
reached a point of its run (a frame shown, a key wait entered)."""
import glob
import os
import time

SKIPPED = 77   # ctest's skip code, where the tool a run needs is missing
REPORT = "Bon ben c'est pas les images par secondes qui éffrayent: "
WAIT = 20.0    # longest wait for anything the program should do
IDLE = 0.3     # seconds without using the processor that make a program idle


class Failure(Exception):
    pass


def wait_for(what, test, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.02)
    raise Failure("timed out waiting for " + what)


class Recording:
    """What --record=PATH has written so far: a line as each frame is shown
    (the keys read before it), to a temporary file PATH.XXXXXX that is
    renamed to PATH when the run ends."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        for name in glob.glob(glob.escape(self.path) + ".*") + [self.path]:
            try:
                with open(name, encoding="utf-8", errors="replace") as f:
                    return f.read().split("\n")[:-1]
            except OSError:
                pass
        return []

    def frames(self):
        """Frames shown so far."""
        return len(self.lines())

    def tokens(self):
        """Every key read so far and written down, in order."""
        return " ".join(self.lines()).split()

    def wait_frames(self, n):
        wait_for("frame %d" % n, lambda: self.frames() >= n)

    def type_alone(self, type_key, token):
        """Types a key and waits until a frame has read it: the next key typed
        comes in a later read, so each is read alone."""
        before = len(self.tokens())
        type_key()
        wait_for("the key %s read in a frame" % token,
                 lambda: self.tokens()[before:] == [token] if len(self.tokens()) > before else False)


def process_state(pid):
    """(state letter, processor ticks used) of a running process's main thread,
    the program's own: the threads a graphics library starts for itself (a
    software renderer's, one per processor) wake at every present and would
    count against a key wait on a machine with many processors. A process
    that has ended is a Failure."""
    try:
        with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        raise Failure("the program ended")
    return fields[0], int(fields[11]) + int(fields[12])   # state, utime + stime


def wait_idle(pid, what):
    """Waits until the process sleeps and has used under a quarter of the
    processor for IDLE seconds: it is in a key wait (the frame loop never
    rests; a process waiting for the processor is runnable, not sleeping; a
    key wait may still wake now and then, to blink the cursor)."""
    most = IDLE * os.sysconf("SC_CLK_TCK") / 4

    def idle():
        state, before = process_state(pid)
        time.sleep(IDLE)
        state_after, after = process_state(pid)
        return state == state_after == "S" and after - before <= most
    wait_for(what, idle)
