"""The golden demos' inputs: the hash both sides compute, and the committed
key scripts and hash files against the recipes that wrote them."""

import os
import unittest

import model_path  # noqa: F401
import golden_demos
import roomview_model
import stepwise_golden


class Fnv1a64Test(unittest.TestCase):
    def test_published_vectors(self):
        self.assertEqual(golden_demos.fnv1a64(b""), 0xCBF29CE484222325)
        self.assertEqual(golden_demos.fnv1a64(b"a"), 0xAF63DC4C8601EC8C)
        self.assertEqual(golden_demos.fnv1a64(b"foobar"), 0x85944171F73967E8)


class CommittedDemosTest(unittest.TestCase):
    def read(self, name, ext):
        with open(os.path.join(golden_demos.GOLDEN_DIR, name + ext), encoding="latin-1") as f:
            return f.read()

    def test_every_recipe_is_listed_and_committed_as_written(self):
        self.assertEqual(golden_demos.demo_names(), list(golden_demos.SCRIPTS))
        for name, make in golden_demos.SCRIPTS.items():
            with self.subTest(demo=name):
                self.assertEqual(self.read(name, ".keys").splitlines(), make())

    def test_one_hash_line_per_frame_shown(self):
        for name in golden_demos.demo_names():
            with self.subTest(demo=name):
                frames = len(roomview_model.frame_states(self.read(name, ".keys")))
                lines = [l for l in self.read(name, ".hashes").splitlines()
                         if l and not l.startswith("#")]
                self.assertEqual([int(l.split()[0]) for l in lines],
                                 list(range(1, frames + 1)))

    def test_the_walk_leaves_the_room_and_comes_back(self):
        states = roomview_model.frame_states(self.read("seeded_walk", ".keys"))
        from x87 import to_float
        half = {"cam_x": 1.7, "cam_y": 1.7, "cam_z": 5.0}
        outside = [any(abs(to_float(getattr(c, a))) > h for a, h in half.items())
                   for c in states]
        self.assertFalse(outside[0])
        self.assertTrue(any(outside))
        last = states[-1]
        for a in ("pitch", "yaw", "cam_x", "cam_y", "cam_z"):
            self.assertAlmostEqual(to_float(getattr(last, a)), 0.0, places=9)


class StepwiseGoldenTest(unittest.TestCase):
    """The geometry tests' golden bytes are what the model gives now (after a
    deliberate change of the model: tools/model/stepwise_golden.py)."""

    def test_committed_bytes_are_the_models(self):
        for name, lines in (("camera_golden.inc", stepwise_golden.camera_lines()),
                            ("texture_frames_golden.inc", stepwise_golden.frame_lines())):
            with self.subTest(file=name):
                with open(os.path.join(stepwise_golden.DEFAULT_DIR, name)) as f:
                    self.assertEqual(f.read(), "\n".join(lines) + "\n")


if __name__ == "__main__":
    unittest.main()
