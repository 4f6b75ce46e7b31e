"""The model's camera transform, texture frames and clipping."""

import unittest
from fractions import Fraction as F

import model_path  # noqa: F401
import geometry as g
import scene
from x87 import (ZERO, ONE, add, mul, n48, nearest_real48, nearest_ext,
                 real48_to_bytes, to_fraction, PI)

V = to_fraction


def R(text):
    return nearest_real48(F(text))


def P(x, y, z):
    return (R(x), R(y), R(z))


def image(p):
    return tuple(real48_to_bytes(c) for c in p)


def values(p):
    return tuple(float(V(c)) for c in p)


class Constants(unittest.TestCase):
    def test_tangent_and_projection_scales(self):
        self.assertEqual(float(V(scene.T)), 1.7320508075717953)
        self.assertAlmostEqual(float(V(scene.SCALE_X)), 92.376043070, places=8)
        self.assertAlmostEqual(float(V(scene.SCALE_Y)), 57.735026919, places=8)
        self.assertEqual(real48_to_bytes(scene.AXIS_X_REPLACEMENT).hex(), "73e25817b751")


class CameraTransform(unittest.TestCase):
    def test_start_camera_copies_every_vertex(self):
        cv = g.transform_vertices(g.CameraState())
        self.assertEqual([image(v) for v in cv], [image(v) for v in scene.WORLD_VERTICES])

    def test_translation_only_adds_once(self):
        cam = g.CameraState(cam_x=R("0.5"), cam_y=R("-0.2"), cam_z=R("-1.4"))
        for w, v in zip(scene.WORLD_VERTICES, g.transform_vertices(cam)):
            want = (n48(add(w[0], cam.cam_x)), n48(add(w[1], cam.cam_y)),
                    n48(add(w[2], cam.cam_z)))
            self.assertEqual(image(v), image(want))

    def test_yaw_alone_leaves_y_and_turns_the_view(self):
        cam = g.CameraState(yaw=R("0.3"), cam_y=R("0.2"))
        for w, v in zip(scene.WORLD_VERTICES, g.transform_vertices(cam)):
            self.assertEqual(real48_to_bytes(v[1]),
                             real48_to_bytes(n48(add(w[1], cam.cam_y))))
        quarter = g.CameraState(yaw=n48(nearest_ext(PI / 2)))
        (v,) = g.transform_vertices(quarter, [P("0", "0", "5")])
        self.assertAlmostEqual(float(V(v[0])), 5.0, places=10)
        self.assertEqual(V(v[1]), 0)
        self.assertAlmostEqual(float(V(v[2])), 0.0, places=10)

    def test_pitch_rotates_y_into_z(self):
        cam = g.CameraState(pitch=n48(nearest_ext(PI / 2)))
        (v,) = g.transform_vertices(cam, [P("0", "0", "5")])
        self.assertAlmostEqual(float(V(v[1])), -5.0, places=10)
        self.assertAlmostEqual(float(V(v[2])), 0.0, places=10)
        self.assertEqual(V(v[0]), 0)


class TextureFrames(unittest.TestCase):
    def frames(self, cam):
        return g.build_texture_frames(g.transform_vertices(cam))

    def test_start_frames_of_floor_and_side_walls(self):
        fr = self.frames(g.CameraState())
        floor_s, floor_t, floor_o = fr[0]
        self.assertEqual(values(floor_s), (1.0, 0.0, 0.0))
        self.assertEqual(values(floor_t), (0.0, 0.0, 1.0))
        self.assertEqual(image(floor_o), image(scene.WORLD_VERTICES[0]))
        for wall in (4, 5):
            s, t, _ = fr[wall]
            self.assertEqual(image(s), image((scene.AXIS_X_REPLACEMENT, ZERO, ONE)))
            self.assertEqual(values(t), (0.0, -1.0, 0.0))

    def test_replacement_fires_while_yaw_is_zero(self):
        for cam in [g.CameraState(pitch=R("0.4")),
                    g.CameraState(pitch=R("-1.3"), cam_x=R("0.5"), cam_z=R("-0.6")),
                    g.CameraState(cam_y=R("0.2"))]:
            for wall in (4, 5):
                self.assertEqual(real48_to_bytes(self.frames(cam)[wall][0][0]),
                                 real48_to_bytes(scene.AXIS_X_REPLACEMENT))

    def test_only_an_exact_zero_is_replaced(self):
        tiny = (1, -100)
        s, _, _ = g.texture_frame(P("0", "0", "1"), (tiny, ZERO, R("3")), P("0", "1", "1"))
        self.assertEqual(V(s[0]), F(1, 2 ** 100) / 2)

    def test_axes_stay_unit_after_turning(self):
        cam = g.CameraState(pitch=R("0.7"), yaw=R("-2.1"), cam_x=R("1.5"))
        for s, t, _ in self.frames(cam):
            for axis in (s, t):
                length2 = sum(float(V(c)) ** 2 for c in axis)
                self.assertAlmostEqual(length2, 1.0, places=9)

    def test_point_distance(self):
        self.assertEqual(V(g.point_distance(P("1", "2", "3"), P("4", "6", "3"))), 5)
        self.assertEqual(V(g.point_distance(P("1", "2", "3"), P("1", "2", "3"))), 0)


def keep_x(keep_negative=False):
    # f(p) = x; kept where x > 0 (or x < 0)
    return g.ClipPlane(ONE, ZERO, ZERO, ZERO, keep_negative)


def polygon(*points):
    return [None] + list(points)


class Clipping(unittest.TestCase):
    NEAR = g.VIEW_PLANES[4]
    IN_A = P("-1.63", "2.82", "8.83")
    IN_B = P("0.5", "0.5", "3")
    OUT_A = P("0.5", "-0.5", "0.5")
    OUT_B = P("-2.36", "-0.39", "0.16")

    def clip(self, pts, plane):
        out = g.new_work_array()
        n = g.clip_polygon(len(pts) - 1, pts, plane, out)
        return [image(p) for p in out[1:n + 1]]

    def test_fixture_intersection_depends_on_direction(self):
        a = g.plane_intersect(self.IN_A, self.OUT_B, self.NEAR)
        b = g.plane_intersect(self.OUT_B, self.IN_A, self.NEAR)
        self.assertNotEqual(image(a), image(b))
        self.assertAlmostEqual(float(V(a[2])), 1.0, places=11)

    def test_first_two_inside_last_two_outside(self):
        c1, c2, c3, c4 = self.IN_A, self.IN_B, self.OUT_A, self.OUT_B
        got = self.clip(polygon(c1, c2, c3, c4), self.NEAR)
        want = [image(c1), image(c2),
                image(g.plane_intersect(c2, c3, self.NEAR)),
                image(g.plane_intersect(c1, c4, self.NEAR))]
        self.assertEqual(got, want)

    def test_first_outside_others_inside(self):
        c1, c2, c3, c4 = self.OUT_B, self.IN_B, P("0.1", "0.2", "2"), self.IN_A
        got = self.clip(polygon(c1, c2, c3, c4), self.NEAR)
        want = [image(g.plane_intersect(c1, c2, self.NEAR)), image(c2), image(c3),
                image(c4), image(g.plane_intersect(c1, c4, self.NEAR))]
        self.assertEqual(got, want)

    def test_wholly_inside_or_outside(self):
        inside = polygon(P("1", "0", "2"), P("2", "0", "2"), P("2", "1", "2"), P("1", "1", "3"))
        self.assertEqual(self.clip(inside, keep_x()), [image(p) for p in inside[1:]])
        self.assertEqual(self.clip(inside, keep_x(True)), [])

    def test_points_on_the_plane_are_outside(self):
        on1, on2 = P("0", "1", "1"), P("0", "2", "1")
        self.assertEqual(self.clip(polygon(on1, on2, P("0", "2", "3")), keep_x()), [])
        got = self.clip(polygon(P("1", "1", "1"), on1), keep_x())
        self.assertEqual(len(got), 3)
        self.assertEqual(got[0], image(P("1", "1", "1")))
        self.assertEqual(got[1], image(on1))
        self.assertEqual(got[2], image(on1))

    def test_single_point(self):
        self.assertEqual(self.clip(polygon(P("1", "0", "0")), keep_x()), [image(P("1", "0", "0"))])
        self.assertEqual(self.clip(polygon(P("-1", "0", "0")), keep_x()), [])

    def test_zero_denominator_leaves_the_slot_as_it_was(self):
        # dx narrows to exactly 1 and dz is -1: the denominator cancels
        # although the two ends lie on different sides.
        plane = g.ClipPlane(ONE, ZERO, ONE, ZERO, False)
        p1, p2 = ((1, -50), ZERO, ZERO), (ONE, ZERO, (-1, 0))
        sentinel = P("7", "7", "7")
        out = [sentinel] * 5
        n = g.clip_polygon(2, polygon(p1, p2), plane, out)
        self.assertEqual(n, 3)
        self.assertEqual([image(p) for p in out[1:4]], [image(p1), image(sentinel), image(sentinel)])

    def test_view_volume_examples(self):
        def inside_all(p):
            return [g.plane_side(p, pl) for pl in g.VIEW_PLANES]
        self.assertEqual(inside_all(P("0", "0", "1"))[4], False)
        self.assertEqual(inside_all(P("0", "0", "1.5")), [True] * 5)
        two_t = n48(mul((2, 0), scene.T))
        self.assertFalse(g.plane_side((two_t, ZERO, R("2")), g.VIEW_PLANES[1]))
        self.assertTrue(g.plane_side((two_t, ZERO, R("2")), g.VIEW_PLANES[0]))


class Pipeline(unittest.TestCase):
    def outline(self, number, cam=None):
        cv = g.transform_vertices(cam or g.CameraState())
        corners, _ = scene.POLYGONS[number - 1]
        c1, c2, c3, c4 = (cv[k - 1] for k in corners)
        return [None, c1, c2, c4, c3]

    def test_far_wall_passes_unchanged(self):
        outline = self.outline(3)
        n, pts = g.clip_to_view(outline, g.new_work_array(), g.new_work_array())
        self.assertEqual(n, 4)
        self.assertEqual([image(p) for p in pts[1:5]], [image(p) for p in outline[1:]])

    def test_wall_behind_is_emptied_by_the_left_plane(self):
        outline = self.outline(7)
        self.assertEqual(g.clip_polygon(4, outline, g.VIEW_PLANES[0], g.new_work_array()), 0)
        self.assertEqual(g.clip_to_view(outline, g.new_work_array(), g.new_work_array()), (0, None))

    def test_floor_is_cut_at_depth_one(self):
        n, pts = g.clip_to_view(self.outline(1), g.new_work_array(), g.new_work_array())
        depths = [float(V(p[2])) for p in pts[1:n + 1]]
        self.assertTrue(any(abs(d - 1.0) < 1e-9 for d in depths), depths)
        self.assertTrue(all(d > 1.0 - 1e-9 for d in depths), depths)


if __name__ == "__main__":
    unittest.main()
