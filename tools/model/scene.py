"""The built-in room: vertices, polygons, textures and the fixed constants."""

from fractions import Fraction

import x87
from x87 import n48, div, from_int, nearest_real48, nearest_ext, PI


def _r(text):
    return nearest_real48(Fraction(text))


# Every coordinate is the 6-byte real nearest the decimal written here.
WORLD_VERTICES = [tuple(_r(c) for c in v) for v in [
    ("-1.7", "1.7", "-5"), ("1.7", "1.7", "-5"),
    ("-1.7", "1.7", "2"), ("1.7", "1.7", "2"),
    ("-1.7", "0.3", "5"), ("1.7", "0.3", "5"),
    ("-1.7", "-1.7", "5"), ("1.7", "-1.7", "5"),
    ("-1.7", "-1.7", "-5"), ("1.7", "-1.7", "-5"),
    ("-1.7", "1.7", "5"), ("1.7", "1.7", "5"),
]]

# (corner_index 1-based, texture_id)
POLYGONS = [
    ((1, 2, 3, 4), 1),
    ((3, 4, 5, 6), 1),
    ((5, 6, 7, 8), 2),
    ((7, 8, 9, 10), 1),
    ((1, 11, 9, 7), 3),
    ((2, 12, 10, 8), 3),
    ((1, 2, 9, 10), 1),
]

LETTERING_POLYGON = 3          # 1-based number of the polygon with texture_id 2


class TextureImage:
    def __init__(self, width, height, pixels):
        assert len(pixels) == width * height
        self.width = width
        self.height = height
        self.pixels = bytes(pixels)


def _checker():
    rows = []
    for r in range(10):
        rows += ([1] * 5 + [2] * 5) if r < 5 else ([2] * 5 + [1] * 5)
    return TextureImage(10, 10, rows)


DOT_PLACES = [(0, 4), (1, 1), (1, 7), (2, 3), (3, 5), (4, 6), (5, 2), (5, 5),
              (5, 8), (7, 5), (8, 2), (9, 4), (9, 7)]


def _dots():
    px = bytearray([1] * 100)
    for r, c in DOT_PLACES:
        px[r * 10 + c] = 6
    return TextureImage(10, 10, px)


def placeholder_lettering():
    """Stand-in for the lettering texture: colour 3 marks on colour 6, in
    the three 5-row lines and column spans the lettering may use."""
    px = bytearray([6] * 640)
    lines = [(1, 3, 29), (7, 8, 23), (13, 4, 28)]
    for top, first, last in lines:
        for r in range(top, top + 5):
            for c in range(first, last + 1):
                if (c - first) % 4 != 3 and (r - top + c) % 3 == 0:
                    px[r * 32 + c] = 3
    return TextureImage(32, 20, px)


# The lettering, row 0 at the top: '#' is colour 3 on colour 6 ("voici ma",
# "jolie", "taniere" in a font 5 texels high).
LETTERING_ART = [
    "................................",
    "...........#.....#..............",
    "...#.#..#.....##.....####...##..",
    "...#.#.#.#.#.#...#...#.#.#.#.#..",
    "...#.#.#.#.#.#...#...#.#.#.#.#..",
    "....#...#..#..##.#...#.#.#..##..",
    "................................",
    "..........#.....#..#............",
    ".............#..#.....##........",
    "..........#.#.#.#..#.###........",
    "........#.#.#.#.#..#.#..........",
    "........##...#..##.#..##........",
    "................................",
    ".....#..........#...............",
    "....###..##.###....##.#.#..##...",
    ".....#..#.#.#.#.#.###.##..###...",
    ".....#..#.#.#.#.#.#...#...#.....",
    ".....##..##.#.#.#..##.#....##...",
    "................................",
    "................................",
]


def lettering():
    """The lettered wall's texture, in the same row order as the others."""
    return TextureImage(32, 20, bytes(3 if c == "#" else 6
                                      for row in LETTERING_ART for c in row))


def lettering_from_bytes(data):
    if len(data) != 640:
        raise ValueError("lettering texels must be 640 bytes, got %d" % len(data))
    return TextureImage(32, 20, data)


CHECKER = _checker()
DOTS = _dots()

TEXTURE_SCALE = from_int(10)
CENTRE_X = 160
CENTRE_Y = 100
CX = from_int(CENTRE_X)
CY = from_int(CENTRE_Y)

ANGLE_PI_3 = nearest_real48(PI / 3)
TURN_STEP = nearest_ext(PI / 36)
MOVE_STEP = nearest_ext(Fraction(1, 5))
SIDE_STEP = nearest_ext(Fraction(1, 2))
AXIS_X_REPLACEMENT = nearest_real48(Fraction(1, 10000))


def tangent(angle):
    return n48(div(x87.sin(angle), x87.cos(angle)))


T = tangent(ANGLE_PI_3)
SCALE_X = n48(div(CX, T))
SCALE_Y = n48(div(CY, T))
