"""Camera transform, polygon texture frames and view-volume clipping.

Points are tuples (x, y, z) of 6-byte reals.  Point lists that describe
polygons are Python lists indexed from 1 (slot 0 unused), as the clipper's
emission order is given in that numbering.
"""

from x87 import ZERO, ONE, add, sub, mul, div, neg, sqrt, n48, cmp
import x87
import scene


class CameraState:
    def __init__(self, pitch=ZERO, yaw=ZERO, cam_x=ZERO, cam_y=ZERO, cam_z=ZERO):
        self.pitch = pitch
        self.yaw = yaw
        self.cam_x = cam_x
        self.cam_y = cam_y
        self.cam_z = cam_z

    def copy(self):
        return CameraState(self.pitch, self.yaw, self.cam_x, self.cam_y, self.cam_z)

    def key(self):
        return (self.pitch, self.yaw, self.cam_x, self.cam_y, self.cam_z)


def transform_vertices(cam, world=scene.WORLD_VERTICES):
    # The sines and cosines stay in the working format; they are not stored.
    sp, cp = x87.sin(cam.pitch), x87.cos(cam.pitch)
    sy, cy = x87.sin(cam.yaw), x87.cos(cam.yaw)
    out = []
    for wx, wy, wz in world:
        vz = n48(add(wz, cam.cam_z))
        vx = n48(add(wx, cam.cam_x))
        vy = n48(add(wy, cam.cam_y))
        y0 = vy
        vy = n48(sub(mul(y0, cp), mul(vz, sp)))
        vz = n48(add(mul(y0, sp), mul(vz, cp)))
        x0 = vx
        vx = n48(add(mul(x0, cy), mul(vz, sy)))
        vz = n48(add(mul(neg(x0), sy), mul(vz, cy)))
        out.append((vx, vy, vz))
    return out


def point_distance(a, b):
    dx = sub(a[0], b[0])
    dy = sub(a[1], b[1])
    dz = sub(a[2], b[2])
    s = add(add(mul(dx, dx), mul(dy, dy)), mul(dz, dz))
    return n48(sqrt(s))


def texture_frame(c1, c2, c3):
    """(axis_s, axis_t, origin) from corners 1, 2 and 3."""
    ds = point_distance(c1, c2)
    dt = point_distance(c1, c3)
    origin = c1
    axis_t = tuple(n48(div(sub(c3[i], origin[i]), dt)) for i in range(3))
    axis_s = [n48(div(sub(c2[i], origin[i]), ds)) for i in range(3)]
    # An exact zero here would zero the mapping's denominator on the
    # centre column.
    if not axis_s[0][0]:
        axis_s[0] = scene.AXIS_X_REPLACEMENT
    return (tuple(axis_s), axis_t, origin)


def build_texture_frames(cam_vertices, polygons=scene.POLYGONS):
    frames = []
    for corners, _tid in polygons:
        c = [cam_vertices[k - 1] for k in corners]
        frames.append(texture_frame(c[0], c[1], c[2]))
    return frames


# ---- clipping -------------------------------------------------------------

class ClipPlane:
    def __init__(self, a, b, c, d, keep_negative):
        self.a, self.b, self.c, self.d = a, b, c, d
        self.keep_negative = keep_negative


MINUS_ONE = (-1, 0)
_T = scene.T
VIEW_PLANES = [
    ClipPlane(ONE, ZERO, _T, ZERO, False),          # left
    ClipPlane(ONE, ZERO, neg(_T), ZERO, True),      # right
    ClipPlane(ZERO, ONE, _T, ZERO, False),          # top
    ClipPlane(ZERO, ONE, neg(_T), ZERO, True),      # bottom
    ClipPlane(ZERO, ZERO, ONE, MINUS_ONE, False),   # near
]


def plane_value(p, pl):
    return add(add(add(mul(pl.a, p[0]), mul(pl.b, p[1])), mul(pl.c, p[2])), pl.d)


def plane_side(p, pl):
    f = plane_value(p, pl)[0]
    return f < 0 if pl.keep_negative else f > 0


def plane_intersect(p1, p2, pl):
    """The crossing point measured from p1, or None when the denominator is
    exactly zero (the caller's slot is then left as it was)."""
    dx = n48(sub(p2[0], p1[0]))
    dy = n48(sub(p2[1], p1[1]))
    dz = n48(sub(p2[2], p1[2]))
    den = add(add(mul(pl.a, dx), mul(pl.b, dy)), mul(pl.c, dz))
    if not den[0]:
        return None
    t = n48(div(neg(plane_value(p1, pl)), den))
    return (n48(add(mul(dx, t), p1[0])),
            n48(add(mul(dy, t), p1[1])),
            n48(add(mul(dz, t), p1[2])))


def _emit_intersection(out, n, p1, p2, pl):
    q = plane_intersect(p1, p2, pl)
    if q is not None:
        out[n] = q


def clip_polygon(in_count, in_points, pl, out_points):
    """One pass; writes out_points[1..n] and returns n."""
    n = 0
    prev = plane_side(in_points[1], pl)
    if prev:
        n = 1
        out_points[1] = in_points[1]
    for i in range(2, in_count + 1):
        cur = plane_side(in_points[i], pl)
        if prev and cur:
            n += 1
            out_points[n] = in_points[i]
        elif prev:
            n += 1
            _emit_intersection(out_points, n, in_points[i - 1], in_points[i], pl)
        elif cur:
            n += 2
            _emit_intersection(out_points, n - 1, in_points[i - 1], in_points[i], pl)
            out_points[n] = in_points[i]
        prev = cur
    cur = plane_side(in_points[1], pl)
    if prev != cur:
        n += 1
        _emit_intersection(out_points, n, in_points[1], in_points[in_count], pl)
    return n


POINT_CAPACITY = 100


def new_work_array():
    return [(ZERO, ZERO, ZERO)] * (POINT_CAPACITY + 1)


def clip_to_view(outline, work_a, work_b):
    """Five passes in plane order, alternating work arrays; returns
    (count, points) or (0, None) as soon as a pass leaves nothing."""
    count, src = 4, outline
    dst, other = work_a, work_b
    for pl in VIEW_PLANES:
        count = clip_polygon(count, src, pl, dst)
        if count == 0:
            return 0, None
        src, dst, other = dst, other, dst
    return count, src
