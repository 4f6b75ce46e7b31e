"""The model's key scripts and camera controls."""

import unittest
from fractions import Fraction as F

import model_path  # noqa: F401
import controls as c
import scene
from geometry import CameraState
from x87 import to_fraction, real48_to_bytes, nearest_real48

V = to_fraction
VARIABLES = ("pitch", "yaw", "cam_x", "cam_y", "cam_z")


def changes(keys):
    cam = CameraState()
    c.apply_controls(cam, c.parse_line(keys))
    return {n: float(V(getattr(cam, n))) for n in VARIABLES if V(getattr(cam, n))}


class KeyScript(unittest.TestCase):
    def test_tokens(self):
        for line, codes in [("", []), ("up", [0, 72]), ("down  left", [0, 80, 0, 75]),
                            ("right delete pagedown", [0, 77, 0, 83, 0, 81]),
                            ("escape enter space", [27, 13, 32]),
                            ("insert home end pageup", [0, 82, 0, 71, 0, 79, 0, 73]),
                            ("f1 f10 backspace tab", [0, 59, 0, 68, 8, 9]),
                            ("#0 #255 # f F", [0, 255, 35, 102, 70])]:
            self.assertEqual(c.parse_line(line), codes, line)
        for bad in ("foo", "#256", "ü"):
            with self.assertRaises(ValueError):
                c.parse_line(bad)

    def test_frames_end_at_escape_alone_or_the_last_line(self):
        self.assertEqual(len(c.camera_states(c.parse_script("enter\n"))), 1)
        self.assertEqual(len(c.camera_states(c.parse_script("enter\n\nleft\n"))), 3)
        script = "escape\nf\nescape f\nescape\nv\n"
        states = c.camera_states(c.parse_script(script))
        self.assertEqual(len(states), 3)
        self.assertEqual(V(states[1].cam_z), -V(nearest_real48(F(1, 5))))
        self.assertEqual(real48_to_bytes(states[2].cam_z), real48_to_bytes(states[1].cam_z))


class Controls(unittest.TestCase):
    def test_each_control_moves_one_variable_one_step(self):
        turn, move = float(V(scene.TURN_STEP)), float(V(scene.MOVE_STEP))
        for keys, want in [("up", {"pitch": -turn}), ("down", {"pitch": turn}),
                           ("left", {"yaw": turn}), ("right", {"yaw": -turn}),
                           ("f", {"cam_z": -move}), ("v", {"cam_z": move}),
                           ("g", {"cam_y": move}), ("b", {"cam_y": -move}),
                           ("delete", {"cam_x": 0.5}), ("pagedown", {"cam_x": -0.5})]:
            got = changes(keys)
            self.assertEqual(got.keys(), want.keys(), keys)
            for k in want:
                self.assertAlmostEqual(got[k], want[k], places=11, msg=keys)

    def test_anything_but_exactly_one_code_is_ignored(self):
        for keys in ("left f", "f f", "F", "V", "G", "B", "escape", "up up", "#72",
                     "#0", "insert", "escape f"):
            self.assertEqual(changes(keys), {}, keys)

    def test_steps_are_rounded_when_stored(self):
        cam = CameraState()
        for _ in range(10):
            c.apply_controls(cam, [102])
        self.assertEqual(float(V(cam.cam_z)), -2.000000000003638)
        self.assertNotEqual(V(cam.cam_z), -2)
        cam = CameraState()
        for _ in range(72):
            c.apply_controls(cam, [0, 72])
        self.assertAlmostEqual(float(V(cam.pitch)), -6.283185307213, places=12)

    def test_step_constants(self):
        self.assertLess(abs(V(scene.MOVE_STEP) - F(1, 5)), F(1, 2 ** 66))
        self.assertEqual(V(scene.SIDE_STEP), F(1, 2))
        self.assertLess(abs(V(scene.TURN_STEP) - F("0.08726646259971647885")), F(1, 10 ** 20))


if __name__ == "__main__":
    unittest.main()
