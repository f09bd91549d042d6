#!/usr/bin/env python3
"""Prints the tables of src/core/rounded_elementary.cpp: the reciprocals that reduce the
argument of ln and their logarithms, and the powers 2^(i/64) of exp, each as an unevaluated
sum of two doubles. Every value is computed with 60 significant decimal digits (mpmath) and
then rounded to nearest, so that hi + lo lies within 2^-106 relative of the true value."""
from mpmath import mp, mpf, log, power, nint, floor

mp.prec = 240


def nearest_double(x):
    """x rounded to the nearest double (ties to even), returned as an mpf."""
    if x == 0:
        return mpf(0)
    e = int(floor(mp.log(abs(x), 2)))
    scale = mpf(2) ** (52 - e)
    m = x * scale
    r = nint(m)  # mpmath's nint rounds half to even
    if abs(r) >= 2 ** 53:  # the rounding carried into the next binade
        scale /= 2
        r = nint(x * scale)
    return r / scale


def round_bits(x, bits):
    e = int(floor(mp.log(abs(x), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return nint(x * scale) / scale


def hexd(x):
    return float(x).hex()


def split(x):
    hi = nearest_double(x)
    lo = nearest_double(x - hi)
    return hi, lo


print("// ln: c_j, -ln(c_j) hi, lo for j = 0 .. 127")
for j in range(128):
    c = round_bits(1 / (1 + (mpf(j) + mpf(1) / 2) / 128), 24)
    hi, lo = split(-log(c))
    print("    {%s, %s, %s}," % (hexd(c), hexd(hi), hexd(lo)))
print("// exp: 2^(i/64) hi, lo for i = -32 .. 63")
for i in range(-32, 64):
    hi, lo = split(power(2, mpf(i) / 64))
    print("    {%s, %s}," % (hexd(hi), hexd(lo)))
ln2_hi = round_bits(log(2), 44)
print("// ln 2 in 44 bits and the rest:", hexd(ln2_hi), hexd(nearest_double(log(2) - ln2_hi)))
ln2_26 = round_bits(log(2), 26)
print("// ln 2 in 26 bits and the rest:", hexd(ln2_26), hexd(nearest_double(log(2) - ln2_26)))
ln2_64 = round_bits(log(2), 64)
print("// ln 2 as 64 bits over ln 2, less 1:", hexd(nearest_double(ln2_64 / log(2) - 1)))
l2e_64 = round_bits(1 / log(2), 64)
print("// log2 e in 64 bits: 0x%x" % int(l2e_64 * 2 ** 63))
print("// ln2_64 bits: 0x%x" % int(ln2_64 * 2 ** 64))
