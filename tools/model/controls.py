"""Key scripts and the camera controls.

A key script has one line per keyboard read.  Line 1 holds the keys typed on
the help screen (read and discarded); line k+1 the keys read after frame k,
which move the camera for frame k+1.  Tokens are separated by blanks; an
empty line is no key.  The run ends after a read that is Escape alone, or
after the last line as if Escape alone followed.
"""

from x87 import add, sub, n48
import scene
from geometry import CameraState

NAMED_KEYS = {
    "up": [0, 72], "down": [0, 80], "left": [0, 75], "right": [0, 77],
    "delete": [0, 83], "pagedown": [0, 81], "escape": [27], "enter": [13],
    "space": [32], "insert": [0, 82], "home": [0, 71], "end": [0, 79],
    "pageup": [0, 73], "backspace": [8], "tab": [9],
}
for _n in range(1, 11):
    NAMED_KEYS["f%d" % _n] = [0, 58 + _n]

ESCAPE = [27]
KEY_STRING_LIMIT = 255


def parse_line(line):
    codes = []
    for tok in line.split():
        if tok in NAMED_KEYS:
            codes += NAMED_KEYS[tok]
        elif tok.startswith("#") and len(tok) > 1 and tok[1:].isdigit():
            v = int(tok[1:])
            if v > 255:
                raise ValueError("raw key byte out of range: %s" % tok)
            codes.append(v)
        elif len(tok) == 1 and 32 < ord(tok) < 127:
            codes.append(ord(tok))
        else:
            raise ValueError("unknown key token: %r" % tok)
    return codes[:KEY_STRING_LIMIT]


def parse_script(text):
    return [parse_line(line) for line in text.splitlines()]


def _step(value, delta, plus):
    return n48(add(value, delta) if plus else sub(value, delta))


# key string -> (variable, step, plus)
CONTROL_TABLE = [
    ([0, 72], "pitch", scene.TURN_STEP, False),
    ([0, 80], "pitch", scene.TURN_STEP, True),
    ([0, 75], "yaw", scene.TURN_STEP, True),
    ([0, 77], "yaw", scene.TURN_STEP, False),
    ([102], "cam_z", scene.MOVE_STEP, False),
    ([118], "cam_z", scene.MOVE_STEP, True),
    ([103], "cam_y", scene.MOVE_STEP, True),
    ([98], "cam_y", scene.MOVE_STEP, False),
    ([0, 83], "cam_x", scene.SIDE_STEP, True),
    ([0, 81], "cam_x", scene.SIDE_STEP, False),
]


def apply_controls(cam, key_string):
    """A key string moves the camera only when it is exactly one control's
    code; each test sees the unchanged string."""
    for code, name, step, plus in CONTROL_TABLE:
        if key_string == code:
            setattr(cam, name, _step(getattr(cam, name), step, plus))


def camera_states(reads):
    """The camera of every frame drawn, frame 1 first."""
    cam = CameraState()
    states = [cam.copy()]
    for keys in reads[1:]:
        if keys == ESCAPE:
            break
        apply_controls(cam, keys)
        states.append(cam.copy())
    return states
