"""The model's indexed PNG reader against files made by hand."""

import struct
import unittest
import zlib

import png_indexed as png

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170)] + [(9, 9, 9)] * 252


def handmade(raw, width, height, depth=8, colour=3):
    return (png.SIGNATURE +
            png._chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)) +
            png._chunk(b"IDAT", zlib.compress(bytes(raw))) + png._chunk(b"IEND", b""))


class IndexedPng(unittest.TestCase):
    def test_every_filter_by_hand(self):
        raw = [1, 5, 1, 2,        # sub:     5 6 8
               4, 1, 1, 1,        # paeth:   6 7 9
               3, 0, 0, 0,        # average: 3 5 7
               2, 1, 255, 0,      # up:      4 4 7
               0, 7, 8, 9]        # none
        w, h, px = png.read_indexed(handmade(raw, 3, 5))
        self.assertEqual((w, h), (3, 5))
        self.assertEqual(list(px), [5, 6, 8, 6, 7, 9, 3, 5, 7, 4, 4, 7, 7, 8, 9])

    def test_round_trip_with_all_filters(self):
        pixels = bytes((x * 7 + y * 13 + (x * y) % 5) & 0xFF for y in range(20) for x in range(33))
        data = png.write_indexed(33, 20, pixels, PALETTE, filters=(0, 1, 2, 3, 4))
        self.assertEqual(png.read_indexed(data), (33, 20, pixels))

    def test_rejections(self):
        with self.assertRaises(ValueError):
            png.read_indexed(b"GIF89a" + bytes(20))
        with self.assertRaises(ValueError):
            png.read_indexed(handmade([0, 1, 2], 2, 1, colour=0))
        with self.assertRaises(ValueError):
            png.read_indexed(handmade([0, 1], 2, 1))          # short data
        with self.assertRaises(ValueError):
            png.read_indexed(handmade([5, 1, 2], 2, 1))       # filter type 5
        good = bytearray(png.write_indexed(2, 1, b"\x01\x02", PALETTE))
        good[-20] ^= 1                                          # inside IDAT
        with self.assertRaises(ValueError):
            png.read_indexed(bytes(good))


if __name__ == "__main__":
    unittest.main()
