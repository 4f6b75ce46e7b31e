"""The model's x87 working format and the 6-byte store rule."""

import random
import unittest
from fractions import Fraction as F

import mpmath

import model_path  # noqa: F401
from x87 import (ZERO, ONE, ArithmeticStop, add, sub, mul, div, sqrt, cmp, n48,
                 real48_to_bytes, real48_from_bytes, int32_to_real48,
                 round_to_int32, trunc_to_int32, nearest_ext, nearest_real48,
                 to_fraction, to_long_double, from_long_double, host_fma,
                 host_sqrt, sin, cos, PI, HOST_X87)


def hexb(r):
    return real48_to_bytes(r).hex(" ").upper()


V = to_fraction


def nearest_once(f):
    """One rounding of an exact rational to 40 bits, ties away from zero."""
    a = abs(f)
    e = 0
    while a >= 2 ** 40:
        a /= 2
        e += 1
    while a < 2 ** 39:
        a *= 2
        e -= 1
    k = int(a + F(1, 2))
    return (-k if f < 0 else k) * F(2) ** e


def ulp(x):
    m, e = x
    return F(2) ** (e + abs(m).bit_length() - 64)


class Real48Bytes(unittest.TestCase):
    TABLE = [
        (F(0), "00 00 00 00 00 00"),
        (F(1), "81 00 00 00 00 00"),
        (F(-1), "81 00 00 00 00 80"),
        (F(25, 2), "84 00 00 00 00 48"),
        (F(100), "87 00 00 00 00 48"),
        (F(1, 10), "7D CD CC CC CC 4C"),
        (F(1, 3), "7F AB AA AA AA 2A"),
        (F(1, 10000), "73 E2 58 17 B7 51"),
        (PI / 3, "81 6C C1 91 0A 06"),
        (F(-2147483648), "A0 00 00 00 00 80"),
    ]

    def test_constants_store_to_the_listed_bytes_and_read_back(self):
        for value, text in self.TABLE:
            with self.subTest(value=float(value)):
                r = nearest_real48(value)
                self.assertEqual(hexb(r), text)
                self.assertEqual(V(real48_from_bytes(real48_to_bytes(r))), V(r))

    def test_exponent_byte_zero_reads_as_zero(self):
        self.assertEqual(real48_from_bytes(bytes.fromhex("00 12 34 56 78 9A")), ZERO)

    def test_scene_decimals_are_the_nearest_six_byte_reals(self):
        # A single rounding of the exact decimal (ties away) gives the same
        # reals as the working-format constant narrowed by the store rule.
        for text in ("1.7", "-1.7", "0.3", "0.0001"):
            self.assertEqual(V(nearest_real48(F(text))), nearest_once(F(text)), text)


class StoreRule(unittest.TestCase):
    def test_ties_go_away_from_zero(self):
        self.assertEqual(hexb(n48(((1 << 40) + 1, -40))), "81 01 00 00 00 00")
        self.assertEqual(hexb(n48((-((1 << 40) + 1), -40))), "81 01 00 00 00 80")

    def test_working_results_narrow_to_listed_bytes(self):
        self.assertEqual(hexb(n48(div(ONE, (3, 0)))), "7F AB AA AA AA 2A")
        self.assertEqual(hexb(n48(div(ONE, (10, 0)))), "7D CD CC CC CC 4C")

    def test_two_roundings_in_turn_not_one(self):
        # 1 + 2**-40 - 2**-70 rounds to 1 + 2**-40 in the working format,
        # then the store's tie goes up; one rounding of the exact value
        # would have gone down.
        x = add(ONE, ((1 << 30) - 1, -70))
        self.assertEqual(to_fraction(x), 1 + F(1, 2 ** 40))
        self.assertEqual(hexb(n48(x)), "81 01 00 00 00 00")

    def test_carry_into_exponent(self):
        for k in range(-128, 126):
            with self.subTest(k=k):
                x = ((1 << 41) - 1, k - 40)       # (2 - 2**-40) * 2**k
                self.assertEqual(hexb(n48(x)), hexb(n48((1, k + 1))))
                self.assertEqual(to_fraction(n48(x)), F(2) ** (k + 1))
        with self.assertRaises(ArithmeticStop) as cm:
            n48(((1 << 41) - 1, 126 - 40))
        self.assertEqual(cm.exception.code, 205)

    def test_small_and_large_magnitudes(self):
        self.assertEqual(hexb(n48((1, -129))), "00 00 00 00 00 00")
        self.assertEqual(hexb(n48((-1, -129))), "00 00 00 00 00 00")
        self.assertEqual(hexb(n48((1, -128))), "01 00 00 00 00 00")
        self.assertEqual(hexb(n48(((1 << 40) - 1, 126 - 39))), "FF FF FF FF FF 7F")
        with self.assertRaises(ArithmeticStop) as cm:
            n48((1, 127))
        self.assertEqual(cm.exception.code, 205)


class IntegerConversions(unittest.TestCase):
    def test_round_to_int32_halves_to_even(self):
        for value, want in [(F(5, 2), 2), (F(7, 2), 4), (F(-5, 2), -2),
                            (F(-1, 2), 0), (F(21, 2), 10), (F(23, 2), 12),
                            (F(27, 10), 3), (F(-4294967297, 2), -2147483648)]:
            with self.subTest(value=float(value)):
                self.assertEqual(round_to_int32(nearest_ext(value)), want)

    def test_round_to_int32_out_of_range_is_invalid(self):
        with self.assertRaises(ArithmeticStop) as cm:
            round_to_int32(nearest_ext(F(4294967295, 2)))
        self.assertEqual(cm.exception.code, 207)

    def test_trunc_to_int32(self):
        for value, want in [(F(-27, 10), -2), (F(27, 10), 2), (F(-1, 2), 0),
                            (F(3 * 10 ** 9), -2147483648),
                            (F(-3 * 10 ** 9), -2147483648)]:
            with self.subTest(value=float(value)):
                self.assertEqual(trunc_to_int32(nearest_ext(value)), want)

    def test_int32_to_real48(self):
        self.assertEqual(hexb(int32_to_real48(-2147483648)), "A0 00 00 00 00 80")
        self.assertEqual(hexb(int32_to_real48(1)), "81 00 00 00 00 00")
        self.assertEqual(hexb(int32_to_real48(0)), "00 00 00 00 00 00")
        self.assertEqual(to_fraction(int32_to_real48(2147483647)), 2147483647)


class WorkingFormat(unittest.TestCase):
    def setUp(self):
        self.rng = random.Random(20240607)

    def random_value(self):
        m = self.rng.getrandbits(64) | (1 << 63)
        if self.rng.random() < 0.3:
            m >>= self.rng.randint(20, 60)       # fewer significant bits
        if self.rng.random() < 0.5:
            m = -m
        return (m, self.rng.randint(-90, 20))

    # mpmath at 64 bits, rounding to nearest even, is the reference on every
    # host; the host's own x87 (fmal, sqrtl) is a second one where it has it.
    def mp_rounded(self, operation, *operands):
        with mpmath.workprec(64):
            r = operation(*[mpmath.mpf(x) for x in operands])
        man, exp = r.man_exp
        return F(int(man)) * F(2) ** int(exp) * (-1 if r < 0 else 1)

    def test_products_and_sums_are_rounded_once_to_64_bits(self):
        for _ in range(2000):
            a, b = self.random_value(), self.random_value()
            self.assertEqual(V(mul(a, b)), self.mp_rounded(mpmath.fmul, a, b), (a, b))
            self.assertEqual(V(add(a, b)), self.mp_rounded(mpmath.fadd, a, b), (a, b))
            self.assertEqual(V(sub(a, b)), self.mp_rounded(mpmath.fsub, a, b), (a, b))

    @unittest.skipUnless(HOST_X87, "the C long double here is not the x87 format")
    def test_products_and_sums_match_the_host_fused_operations(self):
        # fmal(a, b, 0) and fmal(a, 1, b) round once, as one product or
        # one sum of the working format does.
        for _ in range(2000):
            a, b = self.random_value(), self.random_value()
            self.assertEqual(V(mul(a, b)), V(host_fma(a, b, ZERO)), (a, b))
            self.assertEqual(V(add(a, b)), V(host_fma(a, ONE, b)), (a, b))
            self.assertEqual(V(sub(a, b)), V(host_fma(a, ONE, (-b[0], b[1]))), (a, b))

    def test_quotients_are_rounded_to_nearest_even(self):
        for _ in range(2000):
            a, b = self.random_value(), self.random_value()
            q = div(a, b)
            err = abs(to_fraction(q) - to_fraction(a) / to_fraction(b))
            self.assertLessEqual(err, ulp(q) / 2, (a, b))
            if err == ulp(q) / 2:
                self.assertEqual(q[0] & 1, 0)
            self.assertLessEqual(abs(q[0]).bit_length(), 64)
            self.assertEqual(V(q), self.mp_rounded(mpmath.fdiv, a, b), (a, b))

    def test_square_roots_are_rounded_once_to_64_bits(self):
        for _ in range(1000):
            a = self.random_value()
            a = (abs(a[0]), a[1])
            self.assertEqual(V(sqrt(a)), self.mp_rounded(mpmath.sqrt, a), a)
        self.assertEqual(V(sqrt((4, 0))), 2)
        self.assertEqual(V(sqrt((2, 0))), V(nearest_ext(F(
            "1.41421356237309504880168872420969807856967187537694"))))

    @unittest.skipUnless(HOST_X87, "the C long double here is not the x87 format")
    def test_square_roots_match_the_host(self):
        for _ in range(1000):
            a = self.random_value()
            a = (abs(a[0]), a[1])
            self.assertEqual(V(sqrt(a)), V(host_sqrt(a)), a)

    def test_failures(self):
        for a, b, code in [(ONE, ZERO, 200), ((-3, 0), ZERO, 200), (ZERO, ZERO, 207)]:
            with self.assertRaises(ArithmeticStop) as cm:
                div(a, b)
            self.assertEqual(cm.exception.code, code)
        with self.assertRaises(ArithmeticStop) as cm:
            sqrt((-1, 0))
        self.assertEqual(cm.exception.code, 207)

    def test_comparison_is_exact(self):
        a = (1 << 63, -63)
        b = ((1 << 63) + 1, -63)
        self.assertEqual(cmp(a, b), -1)
        self.assertEqual(cmp(b, a), 1)
        self.assertEqual(cmp((2, 0), (1, 1)), 0)
        self.assertEqual(cmp(ZERO, (-1, -200)), 1)

    def test_long_double_images_round_trip(self):
        for _ in range(500):
            x = self.random_value()
            self.assertEqual(V(from_long_double(to_long_double(x))), V(x))

    def test_sine_and_cosine(self):
        self.assertEqual(V(sin(ZERO)), 0)
        self.assertEqual(V(cos(ZERO)), 1)
        half = to_fraction(sin(nearest_ext(PI / 6)))
        self.assertLess(abs(half - F(1, 2)), F(1, 2 ** 62))
        self.assertEqual(V(nearest_ext(PI / 36)), V(nearest_ext(F("0.08726646259971647885"))))

    def test_sine_and_cosine_keep_signs_past_quarter_turns(self):
        # The 6-byte value just above pi/2: its cosine is small and negative,
        # about pi/2 - x.
        for k in (1, 3, 7, 1001):
            x = nearest_real48(k * PI / 2)
            near = k * PI / 2 - to_fraction(x)
            c = to_fraction(cos(x)) * (-1) ** ((k - 1) // 2)
            self.assertLess(abs(c - near), abs(near) / 2 ** 30, k)
            if abs(near) < F(1, 2 ** 33):
                self.assertEqual(to_fraction(sin(x)), (-1) ** ((k - 1) // 2), k)


if __name__ == "__main__":
    unittest.main()
