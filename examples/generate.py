#!/usr/bin/env python3
"""Writes the example spectra of this folder: a description (.DSC) and its data (.DTA).

sample: a one-dimensional X-band field sweep of 1024 points, one derivative-shaped
line at g = 2.0023 with a little noise, stored little-endian.

The values come from a fixed seed, so running this again gives the same bytes.
"""

import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PLANCK_OVER_BOHR = 714.4775  # gauss per gigahertz, as specrow computes g


def description(title, xpts, xmin, xwid, mwfq, byte_order, ypts=None):
    lines = [
        "#DESC\t1.2 * DESCRIPTOR INFORMATION ***********************",
        "*",
        "*\tDataset Type and Format:",
        "*",
        "DSRC\tEXP",
        f"BSEQ\t{byte_order}",
        "IKKF\tREAL",
        "XTYP\tIDX",
        f"YTYP\t{'IDX' if ypts else 'NODATA'}",
        "ZTYP\tNODATA",
        "*",
        "*\tItem Formats:",
        "*",
        "IRFMT\tD",
        "*",
        "*\tData Ranges and Resolutions:",
        "*",
        f"XPTS\t{xpts}",
        f"XMIN\t{xmin:.6f}",
        f"XWID\t{xwid:.6f}",
    ]
    if ypts:
        lines += [f"YPTS\t{ypts}", "YMIN\t0.000000", f"YWID\t{ypts - 1:.6f}"]
    lines += [
        "*",
        "*\tDocumentational Text:",
        "*",
        f"TITL\t'{title}'",
        "IRNAM\t'Intensity'",
        "XNAM\t'Field'",
        "IRUNI\t''",
        "XUNI\t'G'",
        "*",
        "************************************************************",
        "*",
        "#SPL\t1.2 * STANDARD PARAMETER LAYER",
        "*",
        "OPER    specrow",
        "DATE    12/31/26",
        "TIME    09:00:00",
        "CMNT    example spectrum written by examples/generate.py",
        "SAMP    ",
        "SFOR    ",
        "STAG    C",
        "EXPT    CW",
        "OXS1    IADC",
        "AXS1    B0VL",
        "AXS2    NONE",
        "AXS3    ",
        "A1CT    0.339",
        "A1SW    0.01",
        f"MWFQ    {mwfq:.6e}",
        "MWPW    0.002",
        "AVGS    1",
        "RESO    ER4122SHQE",
        "SPTP    0.04096",
        "RCAG    60",
        "RCHM    1",
        "B0MA    0.0001",
        "B0MF    100000",
        "RCPH    0.0",
        "RCOF    0.0",
        "A1RS    1024",
        "RCTC    0.01024",
        "*",
        "************************************************************",
    ]
    return "\n".join(lines) + "\n"


def derivative_line(fields, centre, width, amplitude, noise, rng):
    """First derivative of a Gaussian absorption line, as a field-modulated CW spectrum shows it."""
    values = []
    for b in fields:
        u = (b - centre) / width
        values.append(-amplitude * u * math.exp(-0.5 * u * u) + rng.gauss(0.0, noise))
    return values


def write(name, text, values, byte_order):
    with open(os.path.join(HERE, name + ".DSC"), "w", newline="\n") as f:
        f.write(text)
    packing = ("<" if byte_order == "LIT" else ">") + f"{len(values)}d"
    with open(os.path.join(HERE, name + ".DTA"), "wb") as f:
        f.write(struct.pack(packing, *values))


def main():
    rng = random.Random(20261231)
    xpts, xmin, xwid, mwfq = 1024, 3340.0, 100.0, 9.5e9
    centre = PLANCK_OVER_BOHR * (mwfq / 1e9) / 2.0023
    step = xwid / (xpts - 1)
    fields = [xmin + k * step for k in range(xpts)]
    values = derivative_line(fields, centre, 3.0, 1000.0, 8.0, rng)
    write("sample", description("sample", xpts, xmin, xwid, mwfq, "LIT"), values, "LIT")


if __name__ == "__main__":
    main()
