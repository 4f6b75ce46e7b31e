"""Scan conversion with per-pixel plane mapping, depth test and texel lookup."""

from x87 import (ZERO, ArithmeticStop, add, sub, mul, div, n48, cmp, from_int,
                 round_to_int32, trunc_to_int32, int32_to_real48, wrap16, wrap32)
import scene

WIDTH = 320
HEIGHT = 200
MAX_POLYGON_POINTS = 100


class FrameBuffers:
    """The picture, the depth entries and, optionally, for every coloured
    pixel the polygon and plane values that coloured it last."""

    def __init__(self, keep_info=False):
        self.back = bytearray(WIDTH * HEIGHT)
        self.depth = [ZERO] * (WIDTH * HEIGHT)
        self.info = [None] * (WIDTH * HEIGHT) if keep_info else None
        self.skipped = 0   # pixels passed over for want of a plane point


def on_screen(x, y):
    return 0 <= x <= 319 and 0 <= y <= 199


# ---- projection and edge table -------------------------------------------

def project(points, count):
    """Whole screen positions, 1-based like the points."""
    sx, sy = scene.SCALE_X, scene.SCALE_Y
    out = [None]
    for i in range(1, count + 1):
        p = points[i]
        x = round_to_int32(add(div(mul(sx, p[0]), p[2]), scene.CX))
        y = round_to_int32(add(div(mul(sy, p[1]), p[2]), scene.CY))
        out.append((wrap16(x), wrap16(y)))
    return out


def half16(v):
    q = -((-v) // 2) if v < 0 else v // 2
    return wrap16(q)


def edge_key(e):
    return wrap16(e[0] + half16(e[2]))


def build_edges(sp, count):
    """Edges oriented downward, and the row range; sp is 1-based."""
    min_y = max_y = sp[1][1]
    edges = []
    for i in range(1, count + 1):
        xi, yi = sp[i]
        if yi < min_y:
            min_y = yi
        if yi > max_y:
            max_y = yi
        xn, yn = sp[i + 1] if i < count else sp[1]
        if yi > yn:
            edges.append((xn, yn, xi, yi))
        else:
            edges.append((xi, yi, xn, yn))
    return edges, min_y, max_y


def sort_edges(edges):
    """Exchange sort on edge_key that restarts from the front after every
    exchange; equal keys keep their order."""
    n = len(edges)
    if n < 2:
        return edges
    i = 1
    while True:
        if edge_key(edges[i - 1]) > edge_key(edges[i]):
            edges[i - 1], edges[i] = edges[i], edges[i - 1]
            i = 1
            continue
        if i == n - 1:
            return edges
        i += 1


def edge_slope(e):
    x1, y1, x2, y2 = e
    if y2 == y1:
        return ZERO
    return n48(div(from_int(wrap16(x2 - x1)), from_int(wrap16(y2 - y1))))


def row_crossings(edges, slopes, y):
    """Crossings in edge-table order, from the stored slopes."""
    out = []
    for e, slope in zip(edges, slopes):
        x1, y1, x2, y2 = e
        if y1 <= y <= y2:
            v = add(from_int(x1), mul(slope, from_int(y - y1)))
            out.append(wrap16(round_to_int32(v)))
    return out


def span_walk(c):
    """(x, inside) for every column of the row's range; c is 0-based here,
    the positions below are the 1-based ones of the crossing list."""
    n = len(c)
    if n == 0 or c[0] > c[-1]:
        return []
    inside = True
    nxt = 2
    if n >= 2 and c[1] == c[0]:
        nxt = 3
    out = []
    for x in range(c[0], c[-1] + 1):
        if nxt < n and c[nxt] == c[nxt - 1]:
            nxt += 2
        if nxt <= n and x == c[nxt - 1]:
            inside = not inside
            nxt += 1
        out.append((x, inside))
    return out


def polygon_rows(sp, count):
    """For each row from min_y to max_y: (y, [(x, inside), ...])."""
    edges, min_y, max_y = build_edges(sp, count)
    edges = sort_edges(edges)
    slopes = [edge_slope(e) for e in edges]
    for y in range(min_y, max_y + 1):
        yield y, span_walk(row_crossings(edges, slopes, y))


# ---- screen to plane ------------------------------------------------------

def screen_to_plane(frame, px, py):
    """(s, t) of the plane point seen at (px, py); every stored value is
    narrowed where it is stored, t before s.  None where that point is
    undefined: a zero divisor in either division (0/0 too), or a stored value
    beyond the 6-byte format."""
    try:
        return _screen_to_plane(frame, px, py)
    except ArithmeticStop:
        return None


def _screen_to_plane(frame, px, py):
    A, B, O = frame
    SX, SY, CX, CY = scene.SCALE_X, scene.SCALE_Y, scene.CX, scene.CY

    def den():
        return sub(sub(mul(A[2], px), mul(CX, A[2])), mul(SX, A[0]))

    k1 = n48(div(add(sub(mul(SX, B[0]), mul(B[2], px)), mul(CX, B[2])), den()))
    k2 = n48(div(add(sub(mul(SX, O[0]), mul(O[2], px)), mul(CX, O[2])), den()))
    m1 = n48(sub(sub(add(mul(mul(A[2], k1), py), mul(B[2], py)),
                     mul(mul(A[2], k1), CY)), mul(CY, B[2])))
    m2 = n48(sub(sub(add(mul(mul(A[2], k2), py), mul(O[2], py)),
                     mul(mul(A[2], k2), CY)), mul(CY, O[2])))
    num = sub(add(mul(mul(SY, A[1]), k2), mul(SY, O[1])), m2)
    dnm = sub(sub(m1, mul(mul(SY, A[1]), k1)), mul(SY, B[1]))
    t = n48(div(num, dnm))
    s = n48(add(mul(t, k1), k2))
    return s, t


def plane_depth(frame, s, t):
    A, B, O = frame
    return n48(add(add(mul(A[2], s), mul(B[2], t)), O[2]))


def texel_index(s, t, tex):
    """Byte number of the texel at plane coordinates (s, t).  An index that
    falls outside the image (s' or t' at or below -1) wraps around it."""
    w, h = tex.width, tex.height
    sp = n48(mul(s, scene.TEXTURE_SCALE))
    tp = n48(mul(t, scene.TEXTURE_SCALE))
    W, H = from_int(w), from_int(h)
    col = trunc_to_int32(sub(sp, from_int(wrap32(w * trunc_to_int32(div(sp, W))))))
    row = trunc_to_int32(sub(tp, from_int(wrap32(h * trunc_to_int32(div(tp, H))))))
    return ((h - 1 - row) * w + col) % (w * h)


# ---- the polygon ------------------------------------------------------------

def _column_terms(frame, x):
    """The parts of the mapping that depend on the column alone, computed
    exactly as in screen_to_plane, so they are the same values; None when the
    column quotients are undefined (a zero divisor, a quotient beyond the
    6-byte format), which leaves every pixel of the column undefined."""
    try:
        return _column_terms_of(frame, x)
    except ArithmeticStop:
        return None


def _column_terms_of(frame, x):
    A, B, O = frame
    SX, SY, CX, CY = scene.SCALE_X, scene.SCALE_Y, scene.CX, scene.CY
    px = int32_to_real48(x)
    den = sub(sub(mul(A[2], px), mul(CX, A[2])), mul(SX, A[0]))
    k1 = n48(div(add(sub(mul(SX, B[0]), mul(B[2], px)), mul(CX, B[2])), den))
    k2 = n48(div(add(sub(mul(SX, O[0]), mul(O[2], px)), mul(CX, O[2])), den))
    azk1 = mul(A[2], k1)
    azk2 = mul(A[2], k2)
    sya = mul(SY, A[1])
    return (k1, k2, azk1, azk2, mul(azk1, CY), mul(azk2, CY),
            add(mul(sya, k2), mul(SY, O[1])), mul(sya, k1))


def draw_textured_polygon(frame, count, points, tex, fb, polygon_no=0):
    if count > MAX_POLYGON_POINTS:
        return
    A, B, O = frame
    SY, CY = scene.SCALE_Y, scene.CY
    cyBz = mul(CY, B[2])
    cyOz = mul(CY, O[2])
    syBy = mul(SY, B[1])
    Az, Bz, Oz = A[2], B[2], O[2]
    depth, back, info = fb.depth, fb.back, fb.info
    columns = {}
    sp = project(points, count)
    for y, span in polygon_rows(sp, count):
        if not 0 <= y < HEIGHT:
            continue               # off-screen rows are skipped whole
        py = int32_to_real48(y)
        bzpy = mul(Bz, py)
        ozpy = mul(Oz, py)
        for x, inside in span:
            if not 0 <= x < WIDTH:
                continue
            if x not in columns:
                columns[x] = _column_terms(frame, x)
            terms = columns[x]
            if terms is None:
                fb.skipped += 1    # the plane point is undefined: skipped whole
                continue
            k1, k2, azk1, azk2, azk1cy, azk2cy, tnum0, syak1 = terms
            try:
                m1 = n48(sub(sub(add(mul(azk1, py), bzpy), azk1cy), cyBz))
                m2 = n48(sub(sub(add(mul(azk2, py), ozpy), azk2cy), cyOz))
                t = n48(div(sub(tnum0, m2), sub(sub(m1, syak1), syBy)))
                s = n48(add(mul(t, k1), k2))
                pd = n48(add(add(mul(Az, s), mul(Bz, t)), Oz))
            except ArithmeticStop:
                fb.skipped += 1    # likewise
                continue
            at = y * WIDTH + x
            stored = depth[at]
            if stored[0] and cmp(stored, pd) < 0:
                continue
            depth[at] = pd
            if inside:
                back[at] = tex.pixels[texel_index(s, t, tex)]
                if info is not None:
                    info[at] = (polygon_no, s, t, pd)
