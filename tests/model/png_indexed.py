"""Reading (and, for tests and inspection, writing) 8-bit indexed PNG files
with nothing but zlib."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in %r chunk" % kind)
        yield kind, body
        at += 12 + length
        if kind == b"IEND":
            return


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, width, height):
    """Undoes the per-row filters of a one-byte-per-pixel image."""
    out = bytearray(width * height)
    stride = width + 1
    prev = bytearray(width)
    for y in range(height):
        ftype = raw[y * stride]
        row = bytearray(raw[y * stride + 1:(y + 1) * stride])
        if ftype == 1:
            for x in range(1, width):
                row[x] = (row[x] + row[x - 1]) & 0xFF
        elif ftype == 2:
            for x in range(width):
                row[x] = (row[x] + prev[x]) & 0xFF
        elif ftype == 3:
            for x in range(width):
                left = row[x - 1] if x else 0
                row[x] = (row[x] + ((left + prev[x]) >> 1)) & 0xFF
        elif ftype == 4:
            for x in range(width):
                left = row[x - 1] if x else 0
                up_left = prev[x - 1] if x else 0
                row[x] = (row[x] + _paeth(left, prev[x], up_left)) & 0xFF
        elif ftype != 0:
            raise ValueError("unknown filter type %d in row %d" % (ftype, y))
        out[y * width:(y + 1) * width] = row
        prev = row
    return out


def read_indexed(data):
    """(width, height, palette-index bytes) of an 8-bit indexed PNG."""
    header, idat = None, []
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _comp, _filt, interlace = header
    if depth != 8 or colour != 3 or interlace != 0:
        raise ValueError("not an 8-bit non-interlaced indexed PNG "
                         "(depth %d, colour type %d, interlace %d)" % (depth, colour, interlace))
    raw = zlib.decompress(b"".join(idat))
    if len(raw) != (width + 1) * height:
        raise ValueError("image data has %d bytes, expected %d" % (len(raw), (width + 1) * height))
    return width, height, bytes(_unfilter(raw, width, height))


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def _filter_row(ftype, row, prev):
    out = bytearray(len(row))
    for x, v in enumerate(row):
        left = row[x - 1] if x else 0
        up_left = prev[x - 1] if x else 0
        pred = [0, left, prev[x], (left + prev[x]) >> 1, _paeth(left, prev[x], up_left)][ftype]
        out[x] = (v - pred) & 0xFF
    return bytes([ftype]) + bytes(out)


def write_indexed(width, height, pixels, palette, filters=(0,)):
    """An indexed PNG; row y uses filter type filters[y % len(filters)]."""
    raw = bytearray()
    prev = bytes(width)
    for y in range(height):
        row = bytes(pixels[y * width:(y + 1) * width])
        raw += _filter_row(filters[y % len(filters)], row, prev)
        prev = row
    return (SIGNATURE +
            _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            _chunk(b"PLTE", bytes(c for rgb in palette for c in rgb)) +
            _chunk(b"IDAT", zlib.compress(bytes(raw))) + _chunk(b"IEND", b""))
