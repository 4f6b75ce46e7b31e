"""The model's scan conversion, screen-to-plane solve and depth test."""

import random
import unittest
from fractions import Fraction as F

import model_path  # noqa: F401
import raster as r
import scene
import geometry as g
import roomview_model
from x87 import (ZERO, ONE, nearest_real48, int32_to_real48, to_fraction,
                 real48_to_bytes, n48, add, mul, div)

V = to_fraction


def R(value):
    return nearest_real48(F(value))


def coloured(points):
    """{(x, y)} of the pixels a screen polygon colours, and the set of
    pixels its rows pass with the span flag cleared."""
    sp = [None] + list(points)
    on, off = set(), set()
    for y, span in r.polygon_rows(sp, len(points)):
        for x, inside in span:
            (on if inside else off).add((x, y))
    return on, off


def block(cols, rows):
    return {(x, y) for x in cols for y in rows}


FACING = ((ONE, ZERO, ZERO), (ZERO, ONE, ZERO), (ZERO, ZERO, R(5)))


def camera_point(col, row, z):
    """A camera-space point whose projection rounds to (col, row)."""
    zf = F(z)
    return (R((col - 160) * zf / V(scene.SCALE_X)),
            R((row - 100) * zf / V(scene.SCALE_Y)), R(zf))


def solid(colour):
    return scene.TextureImage(1, 1, [colour])


class ScanConversion(unittest.TestCase):
    def test_square_in_both_boundary_orders(self):
        on, off = coloured([(10, 10), (20, 10), (20, 20), (10, 20)])
        self.assertEqual(on, block(range(10, 20), range(10, 20)) | block(range(10, 21), [20]))
        self.assertEqual(off, block([20], range(10, 20)))
        on, _ = coloured([(10, 10), (10, 20), (20, 20), (20, 10)])
        self.assertEqual(on, block(range(10, 21), [10]) | block(range(10, 20), range(11, 21)))

    def test_triangle_rows(self):
        on, _ = coloured([(20, 12), (25, 6), (3, 15)])
        want = (block([25], [6]) | block([23], [7]) | block(range(20, 23), [8]) |
                block(range(18, 23), [9]) | block(range(15, 22), [10]) |
                block(range(13, 21), [11]) | block([20], [12]) | block([3], [15]))
        self.assertEqual(on, want)

    def test_triangle_edge_table_and_crossings(self):
        sp = [None, (20, 12), (25, 6), (3, 15)]
        edges, lo, hi = r.build_edges(sp, 3)
        self.assertEqual((lo, hi), (6, 15))
        edges = r.sort_edges(edges)
        slopes = [r.edge_slope(e) for e in edges]
        self.assertEqual(r.row_crossings(edges, slopes, 12), [20, 10, 20])
        self.assertEqual(r.row_crossings(edges, slopes, 9)[-1], 23)
        self.assertEqual(float(V(r.edge_slope((25, 6, 20, 12)))), -0.83333333333303017)
        for y in (13, 14):
            c = r.row_crossings(edges, slopes, y)
            self.assertGreater(c[0], c[-1])
            self.assertEqual(r.span_walk(c), [])

    def test_points_and_lines(self):
        self.assertEqual(coloured([(7, 9)])[0], {(7, 9)})
        self.assertEqual(coloured([(5, 5), (8, 9)])[0],
                         {(5, 5), (6, 6), (6, 7), (7, 8), (8, 9)})

    def test_crossing_halves_go_to_the_even_column(self):
        for edge, want in [((0, 0, 1, 2), 0), ((0, 0, 3, 2), 2), ((0, 0, -1, 2), 0),
                           ((0, 0, 5, 2), 2)]:
            self.assertEqual(r.row_crossings([edge], [r.edge_slope(edge)], 1), [want], edge)

    def test_edge_key_and_sort(self):
        self.assertEqual(r.edge_key((4, 0, 7, 1)), 7)
        self.assertEqual(r.edge_key((4, 0, -7, 1)), 1)
        self.assertEqual(r.edge_key((3, 0, 9, 1)), r.edge_key((7, 0, 1, 1)))
        edges = [(9, 0, 0, 1), (3, 0, 9, 1), (1, 0, 0, 1), (7, 0, 1, 1)]
        self.assertEqual(r.sort_edges(list(edges)),
                         [(1, 0, 0, 1), (3, 0, 9, 1), (7, 0, 1, 1), (9, 0, 0, 1)])

    def test_equal_neighbouring_crossings_are_stepped_over(self):
        walk = dict(r.span_walk([2, 5, 5, 8, 10]))
        self.assertEqual([x for x in range(2, 11) if walk[x]], [2, 3, 4, 5, 6, 7, 10])


class ScreenToPlane(unittest.TestCase):
    def st(self, frame, px, py):
        s, t = r.screen_to_plane(frame, int32_to_real48(px), int32_to_real48(py))
        return float(V(s)), float(V(t))

    def test_facing_plane(self):
        self.assertEqual(self.st(FACING, 160, 100), (0.0, 0.0))
        s, t = self.st(FACING, 170, 100)
        self.assertAlmostEqual(s, 50 / float(V(scene.SCALE_X)), places=11)
        self.assertEqual(t, 0.0)
        s, t = self.st(FACING, 160, 110)
        self.assertEqual(s, 0.0)
        self.assertAlmostEqual(t, 50 / float(V(scene.SCALE_Y)), places=11)

    def test_left_wall_at_start(self):
        frames = g.build_texture_frames(g.transform_vertices(g.CameraState()))
        s, t = self.st(frames[4], 60, 120)
        self.assertAlmostEqual(s, 6.5698, places=4)
        self.assertAlmostEqual(t, 1.1562, places=4)

    def test_round_trip(self):
        rng = random.Random(7)
        frames = g.build_texture_frames(g.transform_vertices(
            g.CameraState(yaw=R("0.3"), pitch=R("-0.2"))))
        for frame in frames[:3]:
            A, B, O = [[V(c) for c in v] for v in frame]
            for _ in range(5):
                s, t = F(rng.randint(0, 30), 10), F(rng.randint(0, 30), 10)
                q = [O[i] + s * A[i] + t * B[i] for i in range(3)]
                if q[2] <= 1:
                    continue
                px = 160 + V(scene.SCALE_X) * q[0] / q[2]
                py = 100 + V(scene.SCALE_Y) * q[1] / q[2]
                gs, gt = r.screen_to_plane(frame, R(px), R(py))
                self.assertAlmostEqual(float(V(gs)), float(s), places=6)
                self.assertAlmostEqual(float(V(gt)), float(t), places=6)


class Texels(unittest.TestCase):
    def test_columns_and_rows(self):
        checker, lettering = scene.CHECKER, scene.placeholder_lettering()
        for s, want_col in [("0.25", 2), ("1.0", 0), ("1.5", 5), ("-0.05", 0)]:
            self.assertEqual(r.texel_index(R(s), ZERO, checker), 90 + want_col, s)
        self.assertEqual(r.texel_index(ZERO, R("0.5"), lettering), 14 * 32)
        self.assertEqual(r.texel_index(ZERO, ZERO, lettering), 19 * 32)

    def test_far_outside_wraps_into_the_image(self):
        # s' = -1.5 gives column -1: one before the start of the last row.
        self.assertEqual(r.texel_index(R("-0.15"), ZERO, scene.CHECKER), 89)
        # t' = -2.5 gives row -2, past the end: wraps to the first rows.
        self.assertEqual(r.texel_index(ZERO, R("-0.25"), scene.CHECKER), (11 * 10) % 100)


class Drawing(unittest.TestCase):
    def square(self, z, left=10, top=10, right=20, bottom=20):
        pts = [None] + [camera_point(x, y, z) for x, y in
                        [(left, top), (right, top), (right, bottom), (left, bottom)]]
        frame = ((ONE, ZERO, ZERO), (ZERO, ONE, ZERO), pts[1])
        return frame, pts

    def test_depth_test_and_write(self):
        fb = r.FrameBuffers()
        frame, pts = self.square("5")
        r.draw_textured_polygon(frame, 4, pts, solid(4), fb)
        at = 15 * 320 + 15
        self.assertEqual(fb.back[at], 4)
        self.assertAlmostEqual(float(V(fb.depth[at])), 5.0, places=9)
        self.assertEqual(fb.back[15 * 320 + 20], 0)                     # right column
        self.assertEqual(real48_to_bytes(fb.depth[15 * 320 + 20]),
                         real48_to_bytes(fb.depth[15 * 320 + 19]))     # but its depth
        r.draw_textured_polygon(frame, 4, pts, solid(9), fb)            # same depth
        self.assertEqual(fb.back[at], 9)
        far_frame, far_pts = self.square("8")
        before = real48_to_bytes(fb.depth[at])
        r.draw_textured_polygon(far_frame, 4, far_pts, solid(5), fb)    # behind
        self.assertEqual(fb.back[at], 9)
        self.assertEqual(real48_to_bytes(fb.depth[at]), before)
        self.assertEqual(fb.back[25 * 320 + 25], 0)

    def test_refusal_of_too_many_points(self):
        fb = r.FrameBuffers()
        frame, pts = self.square("5")
        r.draw_textured_polygon(frame, 101, pts * 30, solid(4), fb)
        self.assertEqual(fb.back, bytearray(64000))
        self.assertTrue(all(not d[0] for d in fb.depth))

    def test_off_screen_column_and_row_are_skipped(self):
        fb = r.FrameBuffers()
        frame, pts = self.square("5", 300, 180, 320, 200)
        r.draw_textured_polygon(frame, 4, pts, solid(4), fb)
        self.assertEqual(fb.back[199 * 320 + 319], 4)
        self.assertEqual(sum(1 for b in fb.back if b), 20 * 20)

    def test_pixels_without_a_plane_point_are_skipped(self):
        # A wall x = -1 with axis_s exactly along z: on the centre column its
        # ray runs parallel to the wall (column quotients 0/0 and x/0).
        wall = ((ZERO, ZERO, ONE), (ZERO, ONE, ZERO), (R(-1), ZERO, R(5)))
        self.assertIsNone(r.screen_to_plane(wall, int32_to_real48(160), int32_to_real48(101)))
        self.assertIsNotNone(r.screen_to_plane(wall, int32_to_real48(159),
                                               int32_to_real48(101)))
        fb = r.FrameBuffers()
        marked = R(10 ** 30)       # farther than any point of the wall here
        for x in range(155, 166):
            fb.depth[101 * 320 + x] = marked
        pts = [None] + [camera_point(c, row, 5) for c, row in
                        [(158, 100), (163, 100), (163, 103), (158, 103)]]
        r.draw_textured_polygon(wall, 4, pts, solid(4), fb)
        self.assertEqual(fb.back[101 * 320 + 160], 0)
        self.assertEqual(fb.depth[101 * 320 + 160], marked)
        self.assertEqual(fb.skipped, 4)          # rows 100 to 103 of the centre column
        for x in (159, 161):
            self.assertEqual(fb.back[101 * 320 + x], 4)
            self.assertNotEqual(fb.depth[101 * 320 + x], marked)

    def test_fast_pixel_path_matches_the_plain_mapping(self):
        cam = g.CameraState(yaw=R("0.25"), pitch=R("-0.1"), cam_z=R("-0.4"))
        fb = roomview_model.render_scene(cam, scene.placeholder_lettering(), keep_info=True)
        frames = g.build_texture_frames(g.transform_vertices(cam))
        rng = random.Random(3)
        picked = [i for i in rng.sample(range(64000), 400) if fb.info[i]]
        self.assertGreater(len(picked), 300)
        for i in picked:
            number, s, t, depth = fb.info[i]
            frame = frames[number - 1]
            ws, wt = r.screen_to_plane(frame, int32_to_real48(i % 320),
                                       int32_to_real48(i // 320))
            self.assertEqual((V(ws), V(wt)), (V(s), V(t)))
            self.assertEqual(V(r.plane_depth(frame, ws, wt)), V(depth))
            self.assertEqual(real48_to_bytes(fb.depth[i]), real48_to_bytes(depth))


class StartFrame(unittest.TestCase):
    def test_start_view(self):
        fb = roomview_model.render_scene(g.CameraState(), scene.placeholder_lettering(),
                                         keep_info=True)
        seen = {i[0] for i in fb.info if i}
        self.assertEqual(seen, {1, 2, 3, 4, 5, 6})          # the wall behind is not drawn
        # The lettered wall faces the viewer around the screen centre row
        # just above it; straight ahead at depth 5 lies the ramp's top edge.
        number, _, _, depth = fb.info[90 * 320 + 160]
        self.assertEqual(number, 3)
        self.assertAlmostEqual(float(V(depth)), 5.0, places=9)
        # Black only where no polygon reaches: the corners cut by z = 1.
        self.assertEqual(fb.back[0], 0)
        self.assertNotEqual(fb.back[100 * 320 + 160], 0)


if __name__ == "__main__":
    unittest.main()
