"""Exact working-format arithmetic and the 6-byte real format.

A value is a pair (m, e) of Python ints meaning m * 2**e.  Every operation
forms the exact result and rounds it once to a 64-bit significand, ties to
even, as the coprocessor does at full precision.  A 6-byte real uses the same
pair with at most 40 significant bits.  Zero is (0, 0).
"""

import ctypes
import ctypes.util
from fractions import Fraction

import mpmath

ZERO = (0, 0)
ONE = (1, 0)


class ArithmeticStop(Exception):
    """A fatal arithmetic failure; code is the run-time error number."""

    def __init__(self, code, what=""):
        super().__init__("runtime error %03d %s" % (code, what))
        self.code = code


def rx(m, e):
    """Round m * 2**e to 64 significant bits, ties to even."""
    n = m.bit_length()
    if n <= 64:
        return (m, e)
    sh = n - 64
    q = m >> sh
    r = m & ((1 << sh) - 1)
    h = 1 << (sh - 1)
    if r > h or (r == h and q & 1):
        q += 1
    return (q, e + sh)


def mul(a, b):
    m = a[0] * b[0]
    n = m.bit_length()
    if n <= 64:
        return (m, a[1] + b[1]) if m else ZERO
    sh = n - 64
    q = m >> sh
    r = m & ((1 << sh) - 1)
    h = 1 << (sh - 1)
    if r > h or (r == h and q & 1):
        q += 1
    return (q, a[1] + b[1] + sh)


def add(a, b):
    ma, ea = a
    mb, eb = b
    if not ma:
        return b
    if not mb:
        return a
    if ea > eb:
        m = (ma << (ea - eb)) + mb
        e = eb
    else:
        m = ma + (mb << (eb - ea))
        e = ea
    if not m:
        return ZERO
    return rx(m, e)


def neg(a):
    return (-a[0], a[1])


def sub(a, b):
    return add(a, (-b[0], b[1]))


def div(a, b):
    """Quotient rounded once; 0/0 is error 207, x/0 error 200."""
    ma, ea = a
    mb, eb = b
    if not mb:
        raise ArithmeticStop(207 if not ma else 200, "division")
    if not ma:
        return ZERO
    neg_q = (ma < 0) != (mb < 0)
    A = -ma if ma < 0 else ma
    B = -mb if mb < 0 else mb
    s = 67 + B.bit_length() - A.bit_length()
    if s < 0:
        s = 0
    q, r = divmod(A << s, B)
    q = (q << 1) | (1 if r else 0)   # sticky bit below the rounding bit
    if neg_q:
        q = -q
    return rx(q, ea - eb - s - 1)


def sqrt(a):
    """Square root rounded once; a negative operand is error 207."""
    m, e = a
    if not m:
        return ZERO
    if m < 0:
        raise ArithmeticStop(207, "square root")
    k = max(0, 132 - m.bit_length())
    if (e - k) & 1:
        k += 1
    M = m << k
    from math import isqrt
    r = isqrt(M)
    q = (r << 1) | (1 if r * r != M else 0)
    return rx(q, (e - k) // 2 - 1)


def cmp(a, b):
    """Exact comparison: -1, 0 or 1."""
    ma, ea = a
    mb, eb = b
    if ea >= eb:
        v = (ma << (ea - eb)) - mb
    else:
        v = ma - (mb << (eb - ea))
    return (v > 0) - (v < 0)


def from_int(n):
    return (n, 0) if n else ZERO


# ---- the 6-byte format ---------------------------------------------------

def n48(x):
    """Narrow to the 6-byte format: top 40 bits, +1 when the first dropped
    bit is set (ties away from zero), zero below 2**-128, 205 on overflow."""
    m, e = x
    if not m:
        return ZERO
    n = m.bit_length()
    if e + n - 1 + 129 <= 0:
        return ZERO
    if n > 40:
        sh = n - 40
        a = -m if m < 0 else m
        k = (a >> sh) + ((a >> (sh - 1)) & 1)
        if k >> 40:
            k >>= 1
            sh += 1
        e += sh
        m = -k if m < 0 else k
        n = 40
    if e + n - 1 + 129 >= 256:
        raise ArithmeticStop(205, "store")
    return (m, e)


def real48_to_bytes(r):
    m, e = r
    if not m:
        return bytes(6)
    a = -m if m < 0 else m
    n = a.bit_length()
    k = a << (40 - n)
    exp = e + n - 1 + 129
    assert 0 < exp < 256 and n <= 40
    frac = k - (1 << 39)
    b = bytearray(frac.to_bytes(5, "little"))
    if m < 0:
        b[4] |= 0x80
    return bytes([exp]) + bytes(b)


def real48_from_bytes(b):
    """Widen six bytes exactly; exponent byte 0 reads as zero."""
    if b[0] == 0:
        return ZERO
    frac = int.from_bytes(b[1:6], "little") & ((1 << 39) - 1)
    k = frac | (1 << 39)
    if b[5] & 0x80:
        k = -k
    return (k, b[0] - 129 - 39)


def int32_to_real48(n):
    return n48(from_int(n))


# ---- integer conversions --------------------------------------------------

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1


def round_to_int32(x):
    """Nearest integer, halves to even; outside 32 bits is error 207."""
    m, e = x
    if e >= 0:
        n = m << e
    else:
        sh = -e
        n = m >> sh
        r = m & ((1 << sh) - 1)
        h = 1 << (sh - 1)
        if r > h or (r == h and n & 1):
            n += 1
    if n < INT32_MIN or n > INT32_MAX:
        raise ArithmeticStop(207, "round to integer")
    return n


def trunc_to_int32(x):
    """Toward zero; an integer part outside 32 bits gives -2**31."""
    m, e = x
    if e >= 0:
        n = m << e
    elif m >= 0:
        n = m >> -e
    else:
        n = -((-m) >> -e)
    if n < INT32_MIN or n > INT32_MAX:
        return INT32_MIN
    return n


def wrap16(n):
    n &= 0xFFFF
    return n - 0x10000 if n & 0x8000 else n


def wrap32(n):
    n &= 0xFFFFFFFF
    return n - 0x100000000 if n & 0x80000000 else n


# ---- constants -----------------------------------------------------------

PI_DIGITS = "314159265358979323846264338327950288419716939937510582097494"
PI = Fraction(int(PI_DIGITS), 10 ** (len(PI_DIGITS) - 1))


def nearest_ext(f):
    """The working-format value nearest a rational constant."""
    f = Fraction(f)
    return div(from_int(f.numerator), from_int(f.denominator))


def nearest_real48(f):
    """A constant assigned directly to a 6-byte real."""
    return n48(nearest_ext(f))


def to_fraction(x):
    m, e = x
    return Fraction(m) * (Fraction(2) ** e)


def to_float(x):
    m, e = x
    import math
    return math.ldexp(float(m), e) if m else 0.0


# ---- sine and cosine, correctly rounded -----------------------------------
#
# mpmath's value at a few hundred bits, rounded once to 64 bits; when the
# value's uncertainty straddles a rounding boundary, again with twice the bits.

def _rounded(function, x):
    if not x[0]:
        return ONE if function is mpmath.cos else ZERO
    prec = 320
    while True:
        with mpmath.workprec(prec):
            sign, m, e, _ = function(mpmath.mpf(x))._mpf_
        m = -m if sign else m
        # Within 2^(b + e - prec + 8) of the value, b the bits of m: both ends
        # of that interval on the scale 2^(e - k), k >= 0.
        k = max(prec - 8 - abs(m).bit_length(), 0)
        delta = 1 << (k - (prec - 8 - abs(m).bit_length()))
        lo = rx((m << k) - delta, e - k)
        hi = rx((m << k) + delta, e - k)
        if cmp(lo, hi) == 0:
            return lo
        prec *= 2


def sin(x):
    return _rounded(mpmath.sin, x)


def cos(x):
    return _rounded(mpmath.cos, x)


# ---- the C library, for checking the arithmetic above ----------------------

class _LongDouble(ctypes.c_longdouble):
    """Subclassed so that results come back as raw values, not floats."""


_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("sqrtl", "fmal"):
    getattr(_libm, _name).restype = _LongDouble
_libm.sqrtl.argtypes = [_LongDouble]
_libm.fmal.argtypes = [_LongDouble, _LongDouble, _LongDouble]

_LD_SIZE = ctypes.sizeof(ctypes.c_longdouble)


def to_long_double(x):
    """The 10-byte image of a working value, in a C long double."""
    m, e = x
    if not m:
        image = bytes(10)
    else:
        a = -m if m < 0 else m
        n = a.bit_length()
        sig = a << (64 - n) if n <= 64 else a >> (n - 64)
        biased = e + n - 1 + 16383
        assert 0 < biased < 0x7FFF
        image = sig.to_bytes(8, "little") + (
            biased | (0x8000 if m < 0 else 0)).to_bytes(2, "little")
    return _LongDouble.from_buffer_copy(image + bytes(_LD_SIZE - 10))


def from_long_double(v):
    image = ctypes.string_at(ctypes.addressof(v), 10)
    sig = int.from_bytes(image[:8], "little")
    se = int.from_bytes(image[8:10], "little")
    biased = se & 0x7FFF
    if biased == 0x7FFF:
        raise ArithmeticStop(207, "not a number")
    if not sig:
        return ZERO
    e = (biased if biased else 1) - 16383 - 63
    return rx(-sig if se & 0x8000 else sig, e)


def host_sqrt(x):
    return from_long_double(_libm.sqrtl(to_long_double(x)))


def host_fma(a, b, c):
    return from_long_double(_libm.fmal(to_long_double(a), to_long_double(b),
                                       to_long_double(c)))


def _host_is_x87():
    """Whether the C long double is the x87 80-bit format (x86 only: aarch64's
    is IEEE binary128, others' a plain double), judged by results whose
    10-byte images only that format gives."""
    if _LD_SIZE < 10:
        return False
    try:
        third = ((1 << 65) // 3 | 1, -65)     # 64 significant bits
        same = [to_fraction(host(x)) == to_fraction(ours(x)) for host, ours, x in
                [(host_sqrt, sqrt, (4, 0)), (host_sqrt, sqrt, (2, 0)),
                 (lambda t: host_fma(t, t, ZERO), lambda t: mul(t, t), third)]]
        return all(same)
    except (ArithmeticStop, AssertionError):
        return False


HOST_X87 = _host_is_x87()
