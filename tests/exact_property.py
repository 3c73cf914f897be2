#!/usr/bin/env python3
"""Checks --exact on data of every stored format: each value of the CSV reads
back to the value as stored, bit for bit, and no shorter decimal would.

usage: exact_property.py SPECROW [--run-with=WORD ...]

For every format (binary64, binary32 and the integers of 4, 2 and 1 bytes),
both byte orders, real and complex, one- and two-dimensional (the latter large
enough to be written in batches on several threads), random values with the
special ones among them (NaNs of both signs, infinities, -0.0, subnormals, the
largest and smallest values) are written as a data file and converted with
--exact. Each field is parsed back: a binary64 must give the same 64 bits, a
binary32 the same 32, an integer the same integer. Shortness is checked
against references of Python's own: repr() gives the fewest significant digits
that read back to a binary64; for a binary32 the fewest are the smallest
precision of "%.Ng" that reads back to it. As std::to_chars, the text is the
shorter of the fixed and the scientific form of those digits (the fixed one on
a tie, where its whole part holds the value's exact digits rather than zeros),
so what must hold is its length and its form.
"""

from decimal import Decimal

import math
import os
import random
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import program_and_rest, report  # noqa: E402

FORMATS = {  # IRFMT: struct letter, kind
    "D": ("d", "binary64"), "F": ("f", "binary32"),
    "I": ("i", "integer"), "S": ("h", "integer"), "C": ("b", "integer"),
}
NEGATIVE_NAN64 = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000001))[0]


def special_values(kind):
    if kind == "binary64":
        return [math.nan, NEGATIVE_NAN64, math.inf, -math.inf, -0.0, 0.0, 5e-324, -5e-324,
                2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1e300, 1.5e-07, 1e22,
                123456789012345680.0]
    if kind == "binary32":
        return [math.nan, math.inf, -math.inf, -0.0, 1e-45, 1.1754943508222875e-38,
                3.4028234663852886e38, 0.1, 16777216.0, 1e-7]
    return []


def random_value(rng, letter, kind):
    if kind == "integer":
        bits = struct.calcsize(letter) * 8
        return rng.randint(-(1 << (bits - 1)), (1 << (bits - 1)) - 1)
    width = 8 if kind == "binary64" else 4
    while True:
        raw = rng.getrandbits(width * 8).to_bytes(width, "little")
        value = struct.unpack("<" + letter, raw)[0]
        if not math.isnan(value):  # NaNs come from the specials, with their bits known
            return value


def values_for(rng, letter, kind, count):
    values = special_values(kind)
    while len(values) < count:
        # A short decimal now and then, whose shortest form is short.
        if kind != "integer" and rng.random() < 0.2:
            values.append(round(rng.uniform(-1000, 1000), rng.randint(0, 6)))
        else:
            values.append(random_value(rng, letter, kind))
    return values[:count]


def significant_digits(text):
    mantissa = text.lstrip("-").lower().split("e")[0].replace(".", "")
    return len(mantissa.strip("0")) or 1


def shortest_binary32(value):
    for precision in range(1, 10):
        text = "%.*g" % (precision, value)
        try:
            if struct.pack("<f", float(text)) == struct.pack("<f", value):
                return text
        except OverflowError:  # rounded past the largest binary32
            continue
    return "%.9g" % value


def shortest_forms(shortest):
    """The lengths of the fixed and the scientific form of the digits of
    `shortest`, a decimal text with the fewest digits that read back."""
    number = Decimal(shortest)
    sign, digits, exponent = number.as_tuple()
    while len(digits) > 1 and digits[-1] == 0:
        digits, exponent = digits[:-1], exponent + 1
    fixed = len(format(abs(number), "f").rstrip("0").rstrip(".")) if exponent < 0 else \
        len(digits) + exponent
    scientific_exponent = exponent + len(digits) - 1
    scientific = (len(digits) + (len(digits) > 1) + 2
                  + max(2, len(str(abs(scientific_exponent)))))
    return fixed + sign, scientific + sign


def check_field(text, stored_bytes, letter, kind, where, failures):
    if kind == "integer":
        expected = struct.unpack("<" + letter, stored_bytes)[0]
        if text != str(expected):
            failures.append(f"{where}: {text!r}, stored {expected}")
        return
    width = 8 if kind == "binary64" else 4
    stored = struct.unpack("<" + letter, stored_bytes)[0]
    if math.isnan(stored):
        sign = "-" if stored_bytes[-1] & 0x80 else ""
        if text != sign + "nan":
            failures.append(f"{where}: {text!r} for a NaN with sign {sign or '+'}")
        return
    try:
        read = float(text)
    except ValueError:
        failures.append(f"{where}: {text!r} is no number")
        return
    if struct.pack("<" + letter, read) != stored_bytes:
        failures.append(f"{where}: {text!r} reads back to another value than {stored!r}")
        return
    if math.isinf(stored) or stored == 0:
        return
    check_shortest(text, repr(stored) if width == 8 else shortest_binary32(stored), where,
                   failures)


def check_shortest(text, shortest, where, failures):
    fixed, scientific = shortest_forms(shortest)
    if len(text) != min(fixed, scientific) or (("e" in text) != (scientific < fixed)):
        form = "fixed" if fixed <= scientific else "scientific"
        failures.append(f"{where}: {text!r}, where the {form} form of {shortest!r} takes "
                        f"{min(fixed, scientific)} characters")


def check_case(program, irfmt, big_endian, complex_values, points, records):
    letter, kind = FORMATS[irfmt]
    order = ">" if big_endian else "<"
    parts = 2 if complex_values else 1
    rng = random.Random(f"{irfmt}{big_endian}{complex_values}{points}{records}")
    count = points * records * parts
    values = values_for(rng, letter, kind, count)
    rng.shuffle(values)
    stored = [struct.pack("<" + letter, v) for v in values]  # little-endian, for checking
    description = (f"XPTS\t{points}\nXMIN\t3300\nXWID\t200\nMWFQ\t9.4e9\nIRFMT\t{irfmt}\n"
                   + (f"YPTS\t{records}\n" if records > 1 else "")
                   + ("IKKF\tCPLX\n" if complex_values else "")
                   + ("BSEQ\tBIG\n" if big_endian else ""))
    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-exact-") as run_dir:
        with open(os.path.join(run_dir, "sample.DSC"), "w") as f:
            f.write(description)
        with open(os.path.join(run_dir, "sample.DTA"), "wb") as f:
            f.write(b"".join(struct.pack(order + letter, v) for v in values))
        result = program.run(["--exact", "sample.DSC"], cwd=run_dir, capture_output=True,
                             timeout=300)
        if result.returncode != 0 or not result.stderr.startswith(b"*** Conversion succeeded"):
            return [f"status {result.returncode}: {result.stdout[:300]!r} {result.stderr[:300]!r}"]
        lines = open(os.path.join(run_dir, "sample.csv"), "rb").read().decode().split("\n")
    if lines[-1] != "" or len(lines) != points + 1:
        return [f"{len(lines) - 1} lines for {points} points"]
    leading = 1 if records > 1 else 2  # the field, and the g-value of one dimension
    for k, line in enumerate(lines[:-1]):
        fields = line.split(",")
        if len(fields) != leading + records * parts:
            failures.append(f"line {k + 1}: {len(fields)} fields")
            continue
        # The field and the g-value are computed: what can be checked is that
        # each is the shortest text of the binary64 it reads back to.
        for column in range(leading):
            text = fields[column]
            if text.lstrip("-") in ("nan", "inf"):
                continue
            value = float(text)
            if value != 0:
                check_shortest(text, repr(value), f"line {k + 1} column {column + 1}", failures)
        for r in range(records):
            for part in range(parts):
                index = (r * points + k) * parts + part
                check_field(fields[leading + r * parts + part], stored[index], letter, kind,
                            f"line {k + 1}, record {r}, part {part}", failures)
        if len(failures) > 20:
            failures.append("...")
            break
    return failures


def main():
    program, _ = program_and_rest(sys.argv[1:])
    results = []
    for irfmt in FORMATS:
        for big_endian in (False, True):
            results.append((f"{irfmt}_{'big' if big_endian else 'little'}_1d",
                            check_case(program, irfmt, big_endian, False, 3000, 1)))
        results.append((f"{irfmt}_complex_2d", check_case(program, irfmt, False, True, 64, 40)))
    # Large enough to be written in batches, on several threads.
    results.append(("D_2d_in_batches", check_case(program, "D", False, False, 600, 400)))
    results.append(("F_2d_in_batches_big", check_case(program, "F", True, False, 600, 400)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
