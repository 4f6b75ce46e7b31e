#!/usr/bin/env python3
"""The window front end end to end, on a virtual X server.

    window_e2e_test.py ROOMVIEW_BINARY

Opens the window, ends the help with a key, saves the start view with Print
Screen, turns and moves the camera with an arrow and a letter, saves again,
ends with Escape and a key, and checks the exit code, the report line and that
both saved pictures hold, index for index, what the headless front end draws
after the same keys. Further runs (END_RUNS) close the window in the frame
loop (the run ends as with Escape: report, exit 0), at the help (exit 0 at
once) and at the report, and interrupt the frame loop as Ctrl+C in the
terminal does (exit 255). Each step waits for a sign that the program got
there (frames counted by its --record file, the report on the screen, the
program idle in a key wait, the picture laid out as asked), not for a fixed
time; a run that ends otherwise than expected is told with its exit code and
standard error. Exits 77 (skipped) when Xvfb is not installed.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from e2e_common import REPORT, SKIPPED, WAIT, Failure, Recording, wait_for, wait_idle

# Every run records its keys here (in its work folder): the file gains a
# line as each frame is shown, which is how a run knows frames have passed.
RECORD = "recorded.txt"
# How long into the frame loop the X server is stopped, once for each: the
# window must end its own way whatever the frame's drawing is doing then.
SERVER_GONE_DELAYS = (0.0, 0.07, 0.15, 0.3)


def read_png(path):
    """(width, height, pixel index rows, chunk types) of an 8-bit indexed PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(path + " is no PNG")
    pos, idat, chunks, width, height = 8, b"", [], 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        chunks.append(kind.decode())
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 3:
                raise Failure(path + ": not 8-bit indexed")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows, previous, stride = [], bytearray(width), width + 1
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            up_left = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows, chunks


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong))]


def xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


def open_display(x11, display):
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    return dpy


def screenshot(display, window, width, height):
    """The window's pixels as rows of (r, g, b)."""
    x11 = xlib()
    dpy = open_display(x11, display)
    try:
        image = x11.XGetImage(dpy, int(window), 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise Failure("no image of the window")
        img = image.contents
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        rows = []
        for r in range(img.height):
            line = raw[r * img.bytes_per_line:r * img.bytes_per_line + img.width * 4]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        return rows
    finally:
        x11.XCloseDisplay(dpy)


def pointer_hidden(display):
    """Whether the pointer's current image is fully transparent."""
    x11 = xlib()
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = open_display(x11, display)
    try:
        cursor = fixes.XFixesGetCursorImage(dpy)
        if not cursor:
            raise Failure("no pointer image")
        c = cursor.contents
        opaque = sum(1 for i in range(c.width * c.height) if c.pixels[i] >> 24)
        x11.XFree(cursor)
        return opaque == 0
    finally:
        x11.XCloseDisplay(dpy)


def destroy_window(display, window):
    """Another client destroys the window, as a crashed window manager might."""
    x11 = xlib()
    dpy = open_display(x11, display)
    x11.XDestroyWindow(dpy, int(window))
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


class XServer:
    def __init__(self, workdir):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()


def default_stop_signals():
    """In the child before it runs the program: a stop signal that whatever
    started this test left ignored would stay ignored in the program."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def until(what, probe, timeout=WAIT):
    """Waits until probe() gives (True, value) and returns value; a Failure
    naming what and the last value seen otherwise. A window with nothing lit
    yet counts as not yet."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            ok, last = probe()
        except Failure as e:
            ok, last = False, str(e)
        if ok:
            return last
        if time.monotonic() >= deadline:
            raise Failure("%s: %s" % (what, last))
        time.sleep(0.05)


def find_window(xdotool, pattern):
    """The first visible window whose name matches pattern, through xdotool
    (a Window's or a Replay's). A window destroyed while xdotool walks the
    tree (the previous run's, or one the display libraries make and drop at
    start-up) ends the walk with BadWindow: walk it again."""
    deadline = time.monotonic() + WAIT
    while True:
        try:
            return xdotool("search", "--sync", "--onlyvisible", "--name", pattern, timeout=WAIT).split()[0]
        except Failure as failure:
            if "BadWindow" not in str(failure) or time.monotonic() > deadline:
                raise


class Window:
    """roomview --video=sdl on the X server, driven through xdotool."""

    def __init__(self, binary, display, workdir, options=()):
        self.display, self.workdir = display, workdir
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.out = open(os.path.join(workdir, "stdout"), "wb")
        self.err = open(os.path.join(workdir, "stderr"), "wb")
        self.process = subprocess.Popen([binary, "--video=sdl", "--record=" + RECORD, *options], cwd=workdir,
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=self.err, preexec_fn=default_stop_signals)
        self.recording = Recording(os.path.join(workdir, RECORD))
        self.window = find_window(self.xdotool, "^roomview$")
        self.xdotool("windowfocus", "--sync", self.window)

    def xdotool(self, *args, timeout=10.0):
        if self.process.poll() is not None:
            raise Failure("roomview ended early, exit %d: %s" % (self.process.returncode,
                                                                 self.stderr()))
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                timeout=timeout, text=True)
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def size(self):
        info = subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True,
                              text=True, timeout=10).stdout
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(values["Width"]), int(values["Height"])

    def title(self):
        return self.xdotool("getwindowname", self.window).strip()

    def key(self, name):
        self.xdotool("key", name)

    def key_alone(self, name, token):
        """Types a key and waits until a frame has read it, alone."""
        self.recording.type_alone(lambda: self.key(name), token)

    def in_frame_loop(self):
        """Ends the help with Return and waits for the frame loop's frames."""
        self.key("Return")
        self.recording.wait_frames(2)

    def at_key_wait(self):
        wait_idle(self.process.pid, "a key wait")

    def at_report(self):
        """After Escape in the frame loop: waits until the frame loop is over
        (the title tells the report's key), so that the next key reaches the
        report's wait, and the report's few lines have replaced the picture
        on the screen; then for the wait."""
        wait_for("the report's hint in the title", lambda: self.title() == "roomview - a key ends the run")
        width, height = self.size()
        until("the report on the screen", lambda: (lambda box: (box[3] < height // 2, box))(
            lit_box(screenshot(self.display, self.window, width, height))))
        self.at_key_wait()

    def expect_exit(self, want, what):
        """Waits for the end; a Failure telling the exit code and standard
        error when it is not want."""
        code = self.wait_end()
        check(code == want, "%s: exit code %d, not %d; stderr: %r" % (what, code, want, self.stderr()))

    def save_picture(self, number):
        """Print Screen; the path of roomview-NNNN.png once it is written."""
        path = os.path.join(self.workdir, "roomview-%04d.png" % number)
        self.key("Print")
        wait_for(os.path.basename(path), lambda: os.path.exists(path) and os.path.getsize(path) > 0)
        return path

    def wait_end(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("roomview did not end")

    def stdout(self):
        self.out.flush()
        return open(os.path.join(self.workdir, "stdout"), "rb").read().decode("utf-8", "replace")

    def stderr(self):
        self.err.flush()
        return open(os.path.join(self.workdir, "stderr"), "rb").read().decode("utf-8", "replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def send_delete_window(display, window):
    """What a window manager sends when the close button is clicked."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def headless_pictures(binary, workdir, key_lines):
    """Every frame the headless front end draws for this key script, in order."""
    script = os.path.join(workdir, "keys.txt")
    dump = os.path.join(workdir, "dump")
    os.makedirs(dump, exist_ok=True)
    with open(script, "w") as f:
        f.write("\n".join(key_lines) + "\n")
    result = subprocess.run([binary, "--video=none", "--keys=" + script, "--dump=" + dump],
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise Failure("headless run failed, exit %d: %s" % (result.returncode, result.stderr))
    frames = sorted(f for f in os.listdir(dump) if f.endswith(".png"))
    if not frames:
        raise Failure("the headless run dumped no frame")
    return [os.path.join(dump, f) for f in frames]


def same_picture(window_png, headless_png):
    w1, h1, rows1, chunks = read_png(window_png)
    w2, h2, rows2, _ = read_png(headless_png)
    if (w1, h1) != (320, 200) or "pHYs" not in chunks:
        raise Failure("%s: %dx%d, chunks %s" % (window_png, w1, h1, chunks))
    if (w2, h2) != (320, 200):
        raise Failure("%s: %dx%d" % (headless_png, w2, h2))
    return rows1 == rows2


def check(condition, message):
    if not condition:
        raise Failure(message)


def keys_run(binary, display, workdir):
    window = Window(binary, display, workdir)
    try:
        window.in_frame_loop()
        start = window.save_picture(1)
        wait_for("the saved pictures named in the title", lambda: window.title() ==
                 "roomview - picture saved as roomview-0001.png and roomview-0001-4x3.png")
        window.key_alone("Left", "left")
        window.key_alone("f", "f")
        moved = window.save_picture(2)    # a frame after f's read is shown
        window.key("Escape")              # the report screen
        window.at_report()
        window.key("Return")              # ends the program
        code = window.wait_end()
        out, err = window.stdout(), window.stderr()
    finally:
        window.kill()
    check(code == 0, "exit code %d, stderr: %s" % (code, err))
    check(REPORT in out, "no report line on stdout: %r" % out)
    check("roomview-0001.png" in err and "roomview-0002.png" in err,
          "picture names not told on stderr: %r" % err)
    # Its blocks are checked in the host tests; here that the window saves it.
    seen = open(os.path.join(workdir, "roomview-0001-4x3.png"), "rb").read(24)
    check(struct.unpack(">II", seen[16:24]) == (1600, 1200), "the picture as seen: %r" % seen)

    frames = headless_pictures(binary, workdir, ["enter", "left", "f", "escape"])
    check(same_picture(start, frames[0]), "the start view differs from the headless first frame")
    check(same_picture(moved, frames[-1]),
          "the view after left, f differs from the headless frame after them")
    check(not same_picture(moved, frames[0]), "left and f did not move the camera")


def at_help(window):
    window.at_key_wait()


def at_report(window):
    window.in_frame_loop()
    window.key("Escape")
    window.at_report()


def close(window):
    send_delete_window(window.display, window.window)


def interrupt(window):
    window.process.send_signal(signal.SIGINT)  # Ctrl+C in the launching terminal


# Runs that end other than by the keys: where the run is when it ends, how it
# is ended, the exit code and whether the report line reaches stdout.
END_RUNS = [
    # Closing ends the run as Escape alone would: report, exit 0.
    ("close in the frame loop", Window.in_frame_loop, close, 0, True),
    # At the help: the program ends there, exit 0, nothing to report.
    ("close at the help", at_help, close, 0, False),
    ("close at the report", at_report, close, 0, True),
    ("interrupt in the frame loop", Window.in_frame_loop, interrupt, 255, False),
]


def end_run(binary, display, workdir, reach, end, want_code, want_report):
    window = Window(binary, display, workdir)
    try:
        reach(window)
        end(window)
        code = window.wait_end()
        out, err = window.stdout(), window.stderr()
    finally:
        window.kill()
    check(code == want_code, "exit code %d, not %d; stderr: %s" % (code, want_code, err))
    check((REPORT in out) == want_report,
          "the report line %s on stdout: %r" % ("missing" if want_report else "unexpected", out))


def frame_colours(png_path):
    """The saved 320 x 200 picture as rows of (r, g, b)."""
    _, _, rows, _ = read_png(png_path)
    data = open(png_path, "rb").read()
    start = data.index(b"PLTE") + 4
    length = struct.unpack(">I", data[start - 8:start - 4])[0]
    palette = data[start:start + length]
    return [[tuple(palette[3 * i:3 * i + 3]) for i in row] for row in rows]


def lit_box(shot):
    """The bounding box (left, top, right, bottom) of the pixels that are not black."""
    xs, ys = [], []
    for y in range(0, len(shot), 2):
        for x in range(0, len(shot[0]), 2):
            if sum(shot[y][x]) > 60:
                xs.append(x)
                ys.append(y)
    if not xs:
        raise Failure("nothing lit in the window")
    return min(xs), min(ys), max(xs), max(ys)


def shows_picture(shot, frame, view):
    """Whether the window shows the saved picture in view (x, y, w, h): at
    sample points across it, each window pixel lies within the colours of the
    source pixel under it and its neighbours (smoothing blends neighbours)."""
    vx, vy, vw, vh = view
    bad = 0
    for sy in range(1, 199, 9):
        for sx in range(1, 319, 11):
            wx = vx + int((sx + 0.5) * vw / 320)
            wy = vy + int((sy + 0.5) * vh / 200)
            near = [frame[y][x] for y in (sy - 1, sy, sy + 1) for x in (sx - 1, sx, sx + 1)]
            got = shot[wy][wx]
            if any(got[c] < min(n[c] for n in near) - 3 or got[c] > max(n[c] for n in near) + 3
                   for c in range(3)):
                bad += 1
    return bad == 0


def scaling_run(binary, display, workdir):
    """The help and the picture in a 1279 x 959 window: filling it at 4:3
    (sharp, nearest), or in whole multiples of the width only (integer)."""
    area = (0, 0, 1279, 959)
    for mode, text_view, view in [("sharp", area, area), ("nearest", area, area),
                                  ("integer", (279, 209, 720, 540), (159, 119, 960, 720))]:
        run_dir = os.path.join(workdir, mode)
        os.makedirs(run_dir)
        window = Window(binary, display, run_dir, ["--scale=" + mode, "--window=1279x959"])
        try:
            check(window.size() == (1279, 959), "%s: window of %s" % (mode, window.size()))
            window.at_key_wait()

            # The help's first line starts at the screen's top left; its
            # last line is row 15 of 25. Asked again until so: the window
            # may take in its size after the help is first drawn.
            def help_laid_out():
                left, top, right, bottom = box = lit_box(screenshot(display, window.window, 1279, 959))
                return (text_view[0] <= left <= text_view[0] + 8 and text_view[1] <= top <= text_view[1] + 8
                        and text_view[1] + text_view[3] * 14 // 25 <= bottom < text_view[1] + text_view[3] * 15 // 25
                        and right > text_view[0] + text_view[2] * 50 // 80), box
            left, top, right, bottom = until(
                "%s: the help laid out in %s (left, top, right, bottom)" % (mode, text_view), help_laid_out)
            window.in_frame_loop()
            saved = window.save_picture(1)
            frame = frame_colours(saved)
            shot = wait_for("%s: the picture in %s" % (mode, view), lambda: (lambda shot: shows_picture(
                shot, frame, view) and shot)(screenshot(display, window.window, 1279, 959)))
            if view[0] > 0:
                check(shot[480][view[0] // 2] == (0, 0, 0), "%s: no black border" % mode)
            window.key("Escape")
            # The report's few lines, not the help kept from before.
            until("%s: the report's few lines, the help having ended at row %d" % (mode, bottom),
                  lambda: (lambda b: (b < top + (bottom - top) // 2, b))(
                      lit_box(screenshot(display, window.window, 1279, 959))[3]))
            window.at_key_wait()
            window.key("Return")
            window.expect_exit(0, mode)
        finally:
            window.kill()


def window_run(binary, display, workdir):
    """--window, the rate in the title, the hidden pointer, the icon."""
    window = Window(binary, display, workdir, ["--window=1000x700"])
    try:
        check(window.size() == (1000, 700), "--window=1000x700 gave %s" % (window.size(),))
        # The icon is set once the window exists, so it may come a moment after it.
        def icon():
            return subprocess.run(["xprop", "-id", window.window, "_NET_WM_ICON"], env=window.env,
                                  capture_output=True, text=True, timeout=10).stdout
        wait_for("the window's 32 x 32 icon", lambda: "Icon (32 x 32)" in icon())
        window.xdotool("mousemove", "--window", window.window, "500", "350")
        wait_for("the pointer hidden over the window", lambda: pointer_hidden(display))
        window.xdotool("mousemove", "--window", window.window, "1100", "350")  # outside it
        wait_for("the pointer shown outside the window", lambda: not pointer_hidden(display))
        window.in_frame_loop()
        title = wait_for("the rate in the title",
                         lambda: re.fullmatch(r"roomview - \d+\.\d fps", window.title()) and window.title())
        window.key("Escape")
        window.at_report()
        window.key("Return")
        window.expect_exit(0, "window options")
        check(float(title.split()[2]) > 0, "rate %s" % title)
    finally:
        window.kill()


def fullscreen_run(binary, display, workdir):
    """Under a window manager: --fullscreen, then F11 back and forth."""
    if not shutil.which("jwm"):
        print("skipped fullscreen: no window manager (Debian package jwm; ./test installs it)")
        return
    manager = subprocess.Popen(["jwm"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("the window manager", lambda: "_NET_WM_STATE_FULLSCREEN" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTED"], env=dict(os.environ, DISPLAY=display),
            capture_output=True, text=True).stdout)
        window = Window(binary, display, workdir, ["--fullscreen"])
        try:
            wait_for("fullscreen at the start", lambda: window.size() == (1280, 1024))
            window.in_frame_loop()
            saved = window.save_picture(1)
            # The window may be drawn once more before it has taken in its new size.
            frame = frame_colours(saved)
            wait_for("the fullscreen picture filling 1280 x 960", lambda: shows_picture(
                screenshot(display, window.window, 1280, 1024), frame, (0, 32, 1280, 960)))
            window.key("F11")
            wait_for("a window again", lambda: window.size() == (960, 720))
            window.key("F11")
            wait_for("fullscreen again", lambda: window.size() == (1280, 1024))
            window.key("Escape")
            window.at_report()
            window.key("Return")
            window.expect_exit(0, "fullscreen")
        finally:
            window.kill()
    finally:
        manager.terminate()
        manager.wait(5)


def display_gone_runs(binary, display, workdir):
    """The window destroyed from outside, and the X server gone, in the frame
    loop: the report still on stdout, exit 129, one line on stderr. The server
    goes several times, a little later into the frame loop each time, so that
    it goes at different moments of a frame's drawing."""
    cases = [("window destroyed", lambda: (display, None), lambda w, s: destroy_window(display, w.window))]
    cases += [("X server gone after %d ms" % (delay * 1000), lambda: (None, XServer(workdir)),
               lambda w, s, delay=delay: (time.sleep(delay), s.stop()))
              for delay in SERVER_GONE_DELAYS]
    for name, server_for, end in cases:
        run_dir = os.path.join(workdir, name.replace(" ", "-"))
        os.makedirs(run_dir)
        on, own_server = server_for()
        try:
            window = Window(binary, on or own_server.display, run_dir)
            try:
                window.in_frame_loop()
                end(window, own_server)
                code = window.wait_end()
                out, err = window.stdout(), window.stderr()
            finally:
                window.kill()
        finally:
            if own_server:
                own_server.stop()
        check(code == 129, "%s: exit code %d, stderr %r" % (name, code, err))
        check(REPORT in out, "%s: no report line: %r" % (name, out))
        said = [line for line in err.splitlines() if "picture saved" not in line]
        check(len(said) == 1 and "display went away" in said[0], "%s: stderr %r" % (name, err))


def main():
    if len(sys.argv) != 2:
        print("usage: window_e2e_test.py ROOMVIEW_BINARY", file=sys.stderr)
        return 2
    if not shutil.which("Xvfb"):
        print("SKIPPED: Xvfb is not installed (Debian package xvfb; ./test installs it)")
        return SKIPPED
    if not shutil.which("xdotool"):
        print("FAILED: xdotool is not installed (Debian package xdotool)")
        return 1
    binary = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="roomview-window-")
    server = None
    try:
        server = XServer(top)
        runs = [("keys", keys_run)] + [
            (name, lambda b, d, w, r=run: end_run(b, d, w, *r)) for name, *run in END_RUNS] + [
            ("scaling", scaling_run), ("window options", window_run), ("fullscreen", fullscreen_run),
            ("display gone", display_gone_runs)]
        for name, run in runs:
            workdir = os.path.join(top, name.replace(" ", "-"))
            os.makedirs(workdir)
            run(binary, server.display, workdir)
            print("passed: " + name)
        return 0
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        if server:
            server.stop()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
