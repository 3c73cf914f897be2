#!/usr/bin/env python3
"""Runs the specrow binary on the cases a plain case folder cannot set up.

usage: failure_cases.py SPECROW [--address-limit=rlimit|asan|none] [--run-with=WORD ...]
                        [--faults=LIBRARY] [--skip=CASE[:REASON] ...] [CASE ...]

Each case builds its run directory itself (links to devices and to the inputs,
FIFOs fed by a second process, names longer than the system allows or holding
control bytes, an address-space or file-size limit, data too long to keep as a
golden file, a close or an fsync that fails) and then compares standard output,
standard error, exit status and the files left behind byte for byte, as
end_to_end.py does.

The cases of failing calls need --faults, the library of
tests/fault_injection.cpp, which the binary is started with preloaded; without
it (a Windows or cross build) they are reported as skipped.

The cases that run under an address-space limit get it as RLIMIT_AS (rlimit,
the default). AddressSanitizer reserves terabytes of address space at start, so
for its builds "asan" gives the same limit as its cap on one allocation (and
drops its warning about the refused allocation from standard error); "none"
skips those cases, for runners such as valgrind that need the space themselves.
--skip reports the case named as skipped, with the reason given, for builds
too slow for it; every skip is counted as one, never as a pass.

A Windows binary runs as end_to_end.py runs it; a case's "KEY.windows" entry
takes the place of KEY for it, and a case whose setup Windows cannot make
(devices, FIFOs, POSIX resource limits, control bytes in names) is reported as
skipped with the reason. A Linux binary under an emulator (qemu-user) runs every
case through it, but those under an address-space limit, which are skipped.
"""

import array
import functools
import json
import os
import re
import resource
import select
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import (afresh, check_written, compare, program_and_rest, report,  # noqa: E402
                        skip, wait_for_feeder)

ONE_DIMENSIONAL = b"XPTS\t3\nXMIN\t3390\nXWID\t20\nMWFQ\t9.5e9\n"
ONE_DIMENSIONAL_DATA = struct.pack("<3d", 1.0, 2.0, 3.0)
ONE_DIMENSIONAL_CSV = (b"3390.000000000,2.002223083,1.000000000\n"
                       b"3400.000000000,1.996334191,2.000000000\n"
                       b"3410.000000000,1.990479839,3.000000000\n")
SUCCEEDED_1 = b"*** Conversion succeeded rows=1 ***\n"
FAILED = b"*** Conversion Failed ***\n"
EXIT = b"EXIT\n\n"
CANNOT_WRITE_FULL = (b"... cannot write to sample.csv: \n    ERROR No space left on device\n"
                     + EXIT)
# 1e300 as printf's "%.0f" writes it: the exact binary value, 301 digits.
E300 = (b"1000000000000000052504760255204420248704468581108159154915854115511802457988"
        b"9081957863713750804478640437044438328838781769425232353604305756447921847867"
        b"0698284838720092657580373783023379478809005936895323497079994508111903896764"
        b"0880074652742780142494579258788820056842838115669472196386865459400540160")
MANY = 5000  # records: 80 000 data bytes, more than the converter's first block


def full_device(run_dir):
    os.symlink("/dev/full", os.path.join(run_dir, "sample.csv"))


def still_linked_to_full(run_dir):
    if os.readlink(os.path.join(run_dir, "sample.csv")) != "/dev/full":
        return ["sample.csv is no longer a link to /dev/full"]
    return []


def endless_data(run_dir):
    os.symlink("/dev/zero", os.path.join(run_dir, "sample.DTA"))


def fifo(run_dir):
    os.mkfifo(os.path.join(run_dir, "sample.DTA"))


# Writes the FIFO in pieces that split values, with pauses, so that the reader
# meets short reads before the writer closes.
FEEDER = r"""
import sys, time
data = open("sample.feed", "rb").read()
with open("sample.DTA", "wb", buffering=0) as fifo:
    for start in range(0, len(data), 5):
        fifo.write(data[start:start + 5])
        if start < 40:
            time.sleep(0.02)
"""


def many_records_csv():
    """One line holds 1e300, -1e300, ... ; the other 0.25, 1.25, 2.25, ..."""
    first = [b"3390.000000000,2.002223083," + E300 + b".000000000"]
    first += [(b",-" if r % 2 else b",") + E300 + b".00000" for r in range(1, MANY)]
    second = [b"3400.000000000,1.996334191,0.250000000"]
    second += [b",%d.25000" % r for r in range(1, MANY)]
    return b"".join(first) + b"\n" + b"".join(second) + b"\n"


def many_records_data():
    values = []
    for r in range(MANY):
        values += [-1e300 if r % 2 else 1e300, r + 0.25]
    return struct.pack(f"<{len(values)}d", *values)


# A two-dimensional set large enough that the converter formats it in batches
# on every usable CPU, with values whose text is plain to write down: point k of
# record r holds k + r / 4, and the axis runs over the integers.
PLANE_POINTS, PLANE_RECORDS = 1000, 1000


def plane_data():
    return b"".join(struct.pack(f"<{PLANE_POINTS}d", *(k + r / 4 for k in range(PLANE_POINTS)))
                    for r in range(PLANE_RECORDS))


def plane_csv():
    lines = []
    for k in range(PLANE_POINTS):
        fields = [b"%d.000000000,%d.000000000" % (k, k)]
        fields += [b"%d.%s" % (k + r // 4, (b"00000", b"25000", b"50000", b"75000")[r % 4])
                   for r in range(1, PLANE_RECORDS)]
        lines.append(b",".join(fields) + b"\n")
    return b"".join(lines)


# Value k of record r is n / 32, n = (7919 k + 104729 r) mod 65536 - 32768, and
# in every fourth record 1024 times that: exact in binary64, and its text
# follows from n alone, whatever path the converter takes.
@functools.lru_cache(maxsize=None)
def formula_values(points, records):
    tables = [[(n - 32768) * scale for n in range(65536)] for scale in (1 / 32, 1024 / 32)]
    values = array.array("d")
    for r in range(records):
        table, offset = tables[r % 4 == 3], r * 104729
        values.extend([table[(k * 7919 + offset) % 65536] for k in range(points)])
    return values


def formula_data(points, records, big_endian=False):
    values = formula_values(points, records)
    if big_endian != (sys.byteorder == "big"):
        values = array.array("d", values)
        values.byteswap()
    return values.tobytes()


def formula_text(n, large, digits):
    """The text of n / 32 (or of 1024 n / 32 when `large`) with `digits` decimals:
    1/32 has five decimal digits, so no rounding is involved."""
    if large:
        return b"%d.%s" % (n * 32, b"0" * digits)
    return b"%s%d.%05d%s" % (b"-" if n < 0 else b"", abs(n) // 32, abs(n) % 32 * 3125,
                             b"0" * (digits - 5))


@functools.lru_cache(maxsize=None)
def formula_lines(points, records):
    """The CSV lines of the formula's spectrum with XMIN 0 and XWID points - 1:
    the field k, the first record's value with nine decimals, the others with five."""
    texts = {(large, digits): [formula_text(n - 32768, large, digits) for n in range(65536)]
             for large in (False, True) for digits in (9, 5)}
    first, small, large = texts[False, 9], texts[False, 5], texts[True, 5]
    columns = [(large if r % 4 == 3 else small, r * 104729) for r in range(1, records)]
    lines = []
    for k in range(points):
        step = k * 7919
        fields = [b"%d.000000000" % k, first[step % 65536]]
        fields += [texts[(step + offset) % 65536] for texts, offset in columns]
        lines.append(b",".join(fields) + b"\n")
    return lines


def formula_description(points, records, extra=b""):
    return b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t%d\n%s" % (points, records, points - 1, extra)


def compare_lines(name, expected_lines, actual, failures):
    """`actual` must be exactly the lines `expected_lines`: reports how many
    differ and the first few, never the whole text of a large file."""
    if actual == b"".join(expected_lines):
        return
    lines = actual.splitlines(keepends=True)
    wrong = [i for i, (a, b) in enumerate(zip(expected_lines, lines)) if a != b]
    text = f"{name}: {len(lines)} lines, expected {len(expected_lines)}; {len(wrong)} differ"
    for i in wrong[:3]:
        text += f"\n  line {i + 1}: {lines[i][:160]!r}, expected {expected_lines[i][:160]!r}"
    if len(lines) > len(expected_lines):
        text += f"\n  first extra line: {lines[len(expected_lines)][:160]!r}"
    failures.append(text)


def link(*pairs, hard=False):
    """A setup that makes each `name` of the (name, target) pairs, in order, a
    symbolic (or hard) link to its `target`."""
    def setup(run_dir):
        for name, target in pairs:
            if hard:
                os.link(os.path.join(run_dir, target), os.path.join(run_dir, name))
            else:
                os.symlink(target, os.path.join(run_dir, name))
    return setup


def still_linked(name, target):
    def check(run_dir):
        path = os.path.join(run_dir, name)
        if not os.path.islink(path) or os.readlink(path) != target:
            return [f"{name} is no longer a link to {target}"]
        return []
    return check


def same_file_report(output, input):
    return (b"... cannot write to " + output + b": \n"
            b"    ERROR the output is the same file as " + input + b"\n" + EXIT)


AXIS_DESCRIPTION = ONE_DIMENSIONAL + b"XTYP\tIGD\n"
AXIS_DATA = struct.pack("<3d", 3390.0, 3391.5, 3400.25)
PAIR = {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": ONE_DIMENSIONAL_DATA}
AXIS_PAIR = {"sample.DSC": AXIS_DESCRIPTION, "sample.DTA": ONE_DIMENSIONAL_DATA,
             "sample.XGF": AXIS_DATA}
LOWER_CASE_PAIR = {"sample.dsc": ONE_DIMENSIONAL, "sample.dta": ONE_DIMENSIONAL_DATA,
                   "sample.xgf": AXIS_DATA}
PAIR_B = {"b.DSC": ONE_DIMENSIONAL, "b.DTA": ONE_DIMENSIONAL_DATA}
SECOND_AXIS_PAIR = {"sample.DSC": b"XPTS\t3\nYPTS\t2\nYTYP\tIGD\n",
                    "sample.DTA": struct.pack("<6d", 1, 2, 3, 4, 5, 6),
                    "sample.YGF": struct.pack("<2d", 0.5, 2.0)}
CONTROL_NAME = "run\x1b[31m\n\tx"  # escape, line feed and tab
CONTROL_NAME_SHOWN = b"run\\033[31m\\012\\011x"
NEEDS_CONTROL_BYTES = "needs control bytes in file names, which Windows refuses"
NEEDS_FULL_DEVICE = "needs /dev/full, a device Windows does not have"
NEEDS_DANGLING_LINK = "needs a dangling symbolic link, which wine shows as no file at all"
FILE_SIZE_LIMIT = 1 << 16  # room for valgrind's log, far less than the CSVs below
CANNOT_WRITE_TOO_LARGE = b"... cannot write to sample.csv: \n    ERROR File too large\n" + EXIT


# Opens the CSV, a FIFO, reads a little of it and goes away.
EARLY_READER = r"""
with open("sample.csv", "rb", buffering=0) as fifo:
    fifo.read(100)
"""
ROWS_20000 = {"sample.DSC": b"XPTS\t20000\nYPTS\t1\n",
              "sample.DTA": struct.pack("<20000d", *range(20000))}
OLDER_CSV = b"an older conversion\n"


def csv_fifo(run_dir):
    os.mkfifo(os.path.join(run_dir, "sample.csv"))


def endless_description(run_dir):
    os.symlink("/dev/zero", os.path.join(run_dir, "sample.DSC"))


def description_directory(run_dir):
    os.mkdir(os.path.join(run_dir, "sample.DSC"))


def sidecar_columns(run_dir, count):
    """The sidecar parses, and has `count` columns."""
    path = os.path.join(run_dir, "sample.json")
    if not os.path.exists(path):
        return ["no sidecar was written"]
    with open(path, encoding="utf-8") as f:
        columns = json.load(f)["columns"]
    return [] if len(columns) == count else [f"the sidecar has {len(columns)} columns, not {count}"]


def no_temporary_file(run_dir):
    return [f"{name} was left behind" for name in os.listdir(run_dir) if ".tmp-" in name]


def absent(name):
    def check(run_dir):
        return [f"{name} exists"] if os.path.lexists(os.path.join(run_dir, name)) else []
    return check


# Feeds a FIFO's three values slowly, so that the run lasts past the moment
# its progress line is first drawn.
SLOW_FEEDER = r"""
import struct, time
with open("slow.DTA", "wb", buffering=0) as fifo:
    for value in (1.0, 2.0, 3.0):
        time.sleep(0.45)
        fifo.write(struct.pack("<d", value))
"""


def slow_fifo(run_dir):
    os.mkfifo(os.path.join(run_dir, "slow.DTA"))


def many_pairs(count):
    files = {}
    for i in range(count):
        files[f"s{i}.DSC"] = ONE_DIMENSIONAL
        files[f"s{i}.DTA"] = ONE_DIMENSIONAL_DATA
    return files


def several(*names):
    return b"".join(b"==> " + name + b" <==\n" for name in names)


LONG_NAME = "n" * 5000
DEEP_DIRECTORY = "/".join(["d" * 200] * 19)  # 3800 bytes: past every fixed buffer, under PATH_MAX

CASES = [
    {   # the same text from the threads as from one
        "name": "two_dimensional_in_batches",
        "files": {"sample.DSC": b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t%d\n"
                                % (PLANE_POINTS, PLANE_RECORDS, PLANE_POINTS - 1),
                  "sample.DTA": plane_data()},
        "stderr": b"*** Conversion succeeded rows=%d ***\n" % PLANE_RECORDS,
        "outputs": {"sample.csv": plane_csv()},
    },
    {   # the write fails only at the final flush
        "name": "output_link_to_full_device",
        "files": {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "setup": full_device, "check": still_linked_to_full, "skip.windows": NEEDS_FULL_DEVICE,
        "stdout": CANNOT_WRITE_FULL, "stderr": FAILED, "status": 1,
    },
    {   # 20000 rows fill the output buffer several times: writes fail during the conversion
        "name": "output_link_to_full_device_many_rows",
        "files": {"sample.DSC": b"XPTS\t20000\nYPTS\t1\n",
                  "sample.DTA": struct.pack("<20000d", *range(20000))},
        "setup": full_device, "check": still_linked_to_full, "skip.windows": NEEDS_FULL_DEVICE,
        "stdout": CANNOT_WRITE_FULL, "stderr": FAILED, "status": 1,
    },
    {   # nothing to write, so nothing failed to reach the disk
        "name": "output_link_to_full_device_no_record",
        "files": {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": b""},
        "setup": full_device, "check": still_linked_to_full, "skip.windows": NEEDS_FULL_DEVICE,
        "stdout": b"", "stderr": FAILED, "status": 0,
    },
    {
        "name": "argument_too_long_for_the_system",
        "args": [LONG_NAME],
        "stdout": (b"... cannot read " + LONG_NAME.encode() + b".DTA: \n"
                   b"    ERROR File name too long\n" + EXIT),
        "stdout.windows": (b"... cannot read " + LONG_NAME.encode() + b".DTA: \n"
                           b"    ERROR No such file or directory\n" + EXIT),
        "status": 1,
    },
    {
        "name": "argument_long_but_valid",
        "args": [DEEP_DIRECTORY + "/sample.DSC"],
        "files": {DEEP_DIRECTORY + "/sample.DSC": ONE_DIMENSIONAL,
                  DEEP_DIRECTORY + "/sample.DTA": ONE_DIMENSIONAL_DATA},
        "stderr": SUCCEEDED_1,
        "outputs": {DEEP_DIRECTORY + "/sample.csv": ONE_DIMENSIONAL_CSV},
    },
    {   # a reservation in proportion to XPTS or YPTS would fail under the limit
        "name": "huge_claim_under_address_limit",
        "files": {"sample.DSC": b"XPTS\t2000000000\nYPTS\t2000000000\n",
                  "sample.DTA": struct.pack("<128d", *[0.5] * 128)},
        "address_limit": 1 << 30,
        "stdout": b"... 1024 bytes remaining, incomplete conversion (?).\nFILE ERROR Success\n",
        "stderr": FAILED, "outputs": {"sample.csv": b""},
    },
    {   # an endless data file: the data block grows until memory runs out
        "name": "endless_data_under_address_limit",
        "files": {"sample.DSC": b"XPTS\t3\n"},
        "setup": endless_data, "address_limit": 1 << 30,
        "stdout": b"... no memory (1073741824 bytes)\n" + EXIT,
        "stderr": FAILED, "outputs": {"sample.csv": b""},
    },
    {
        "name": "data_from_fifo",
        "files": {"sample.DSC": b"XPTS\t3\nYPTS\t2\nXMIN\t0\nXWID\t2\n",
                  "sample.feed": struct.pack("<7d", 1, 2, 3, 4.5, -5.5, 6.5, 7)},
        "setup": fifo, "feeder": FEEDER,
        "stdout": b"... 8 bytes remaining, incomplete conversion (?).\nFILE ERROR Success\n",
        "stderr": b"*** Conversion succeeded rows=2 ***\n",
        "outputs": {"sample.csv": b"0.000000000,1.000000000,4.50000\n"
                                  b"1.000000000,2.000000000,-5.50000\n"
                                  b"2.000000000,3.000000000,6.50000\n"},
    },
    {   # one-dimensional, yet every record becomes a column; rows of 1.5 MB
        "name": "one_dimensional_many_records",
        "files": {"sample.DSC": b"XPTS\t2\nXMIN\t3390\nXWID\t10\nMWFQ\t9.5e9\n",
                  "sample.DTA": many_records_data()},
        "stderr": b"*** Conversion succeeded rows=%d ***\n" % MANY,
        "outputs": {"sample.csv": many_records_csv()},
    },
    # The CSV names an input through a link: nothing is written, every input
    # keeps its bytes and the link stays.
    {
        "name": "output_link_to_data",
        "files": PAIR, "setup": link(("sample.csv", "sample.DTA")),
        "check": still_linked("sample.csv", "sample.DTA"),
        "stdout": same_file_report(b"sample.csv", b"sample.DTA"), "status": 1,
        "outputs": PAIR,
    },
    {
        "name": "output_hard_link_to_data",
        "files": PAIR, "setup": link(("sample.csv", "sample.DTA"), hard=True),
        "stdout": same_file_report(b"sample.csv", b"sample.DTA"), "status": 1,
        "outputs": PAIR,
    },
    {
        "name": "output_link_to_description",
        "files": PAIR, "setup": link(("sample.csv", "sample.DSC")),
        "check": still_linked("sample.csv", "sample.DSC"),
        "stdout": same_file_report(b"sample.csv", b"sample.DSC"), "status": 1,
        "outputs": PAIR,
    },
    {
        "name": "output_link_to_axis_file",
        "files": AXIS_PAIR, "setup": link(("sample.csv", "sample.XGF")),
        "stdout": same_file_report(b"sample.csv", b"sample.XGF"), "status": 1,
        "outputs": AXIS_PAIR,
    },
    {   # the description, not yet read, does not ask for the axis: it is kept all the same
        "name": "output_link_to_lower_case_axis_file_not_declared",
        "args": ["sample"], "files": LOWER_CASE_PAIR, "setup": link(("sample.csv", "sample.xgf")),
        "stdout": same_file_report(b"sample.csv", b"sample.xgf"), "status": 1,
        # A case-insensitive file system finds sample.DTA, and so the upper-case names.
        "stdout.windows": same_file_report(b"sample.csv", b"sample.XGF"),
        "outputs": LOWER_CASE_PAIR,
    },
    {   # the description is itself a link to the data: the data is named first
        "name": "output_link_to_data_and_description",
        "files": {"sample.DTA": ONE_DIMENSIONAL_DATA},
        "setup": link(("sample.DSC", "sample.DTA"), ("sample.csv", "sample.DTA")),
        "stdout": same_file_report(b"sample.csv", b"sample.DTA"), "status": 1,
        "outputs": {"sample.DTA": ONE_DIMENSIONAL_DATA},
    },
    {   # the axis file is the description: the description is named first
        "name": "output_link_to_description_and_axis_file",
        "files": PAIR,
        "setup": link(("sample.XGF", "sample.DSC"), ("sample.csv", "sample.XGF")),
        "stdout": same_file_report(b"sample.csv", b"sample.DSC"), "status": 1,
        "outputs": PAIR,
    },
    {
        "name": "output_link_to_data_named_with_control_bytes",
        "args": ["a\x01b\x7f"], "skip.windows": NEEDS_CONTROL_BYTES,
        "files": {"a\x01b\x7f.DSC": ONE_DIMENSIONAL, "a\x01b\x7f.DTA": ONE_DIMENSIONAL_DATA},
        "setup": link(("a\x01b\x7f.csv", "a\x01b\x7f.DTA"), hard=True),
        "stdout": same_file_report(b"a\\001b\\177.csv", b"a\\001b\\177.DTA"), "status": 1,
        "outputs": {"a\x01b\x7f.DTA": ONE_DIMENSIONAL_DATA},
    },
    {   # under --header the second axis file is an input like the others
        "name": "header_output_link_to_second_axis_file",
        "args": ["--header", "sample.DSC"],
        "files": SECOND_AXIS_PAIR, "setup": link(("sample.csv", "sample.YGF")),
        "check": still_linked("sample.csv", "sample.YGF"),
        "stdout": same_file_report(b"sample.csv", b"sample.YGF"), "status": 1,
        "outputs": SECOND_AXIS_PAIR,
    },
    {   # ... also for a one-dimensional description, not yet read when the check is made
        "name": "header_output_link_to_lower_case_second_axis_file",
        "args": ["--header", "sample"], "files": LOWER_CASE_PAIR,
        "setup": link(("sample.ygf", "sample.dta"), ("sample.csv", "sample.ygf")),
        "stdout": same_file_report(b"sample.csv", b"sample.dta"), "status": 1,
        # A case-insensitive file system finds sample.DTA, and so the upper-case names.
        "stdout.windows": same_file_report(b"sample.csv", b"sample.DTA"),
        "outputs": LOWER_CASE_PAIR,
    },
    {   # of a run of several, the second axis file of another spectrum is an input too
        "name": "header_several_output_link_to_other_second_axis_file",
        "args": ["--header", "a", "b"],
        "files": {"a.DSC": b"XPTS\t3\nYPTS\t2\nYTYP\tIGD\n",
                  "a.DTA": struct.pack("<6d", 1, 2, 3, 4, 5, 6),
                  "a.YGF": struct.pack("<2d", 0.5, 2.0), **PAIR_B},
        "setup": link(("b.csv", "a.YGF")),
        "stdout": b"==> a <==\n==> b <==\n" + same_file_report(b"b.csv", b"a.YGF"),
        "stderr": b"*** Conversion succeeded rows=2 ***\n*** 1 of 2 spectra converted ***\n",
        "status": 1,
        "outputs": {"a.YGF": struct.pack("<2d", 0.5, 2.0),
                    "a.csv": b"x \\ y,0.500000000,2.000000000\n0.000000000,1.000000000,4.00000\n"
                             b"0.000000000,2.000000000,5.00000\n0.000000000,3.000000000,6.00000\n"},
    },
    # --even-axis replaces only an axis file that does not exist.
    {
        "name": "even_axis_axis_link_loop",
        "args": ["--even-axis", "sample.DSC"],
        "files": {"sample.DSC": AXIS_DESCRIPTION, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "setup": link(("sample.XGF", "sample.XGF")),
        "stdout": (b"... cannot read sample.XGF: \n"
                   b"    ERROR Too many levels of symbolic links\n" + EXIT),
        "status": 1, "check": absent("sample.csv"),
        # Under wine a loop of links fails as an invalid name.
        "stdout.windows": b"... cannot read sample.XGF: \n    ERROR Invalid argument\n" + EXIT,
    },
    {   # a link to no file is an axis file that does not exist
        "name": "even_axis_axis_dangling_link",
        "args": ["--even-axis", "sample.DSC"],
        "files": {"sample.DSC": AXIS_DESCRIPTION, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "setup": link(("sample.XGF", "elsewhere.XGF")),
        "stdout": b"... no axis file sample.XGF: the field is computed from XMIN and XWID\n",
        "stderr": SUCCEEDED_1, "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV},
    },
    # A link to any other file, existing or not, is written through.
    {
        "name": "output_link_to_other_file",
        "files": dict(PAIR, **{"previous.csv": b"an older conversion\n"}),
        "setup": link(("sample.csv", "previous.csv")),
        "check": still_linked("sample.csv", "previous.csv"),
        "stderr": SUCCEEDED_1, "outputs": dict(PAIR, **{"previous.csv": ONE_DIMENSIONAL_CSV}),
    },
    {
        "name": "output_dangling_link",
        "files": PAIR, "setup": link(("sample.csv", "new.csv")),
        "check": still_linked("sample.csv", "new.csv"),
        "stderr": SUCCEEDED_1, "outputs": dict(PAIR, **{"new.csv": ONE_DIMENSIONAL_CSV}),
    },
    # A CSV cut short by the file-size limit is emptied, not left looking complete.
    {   # 3000 rows, about 100 KB: the rows fit the output buffer
        "name": "output_past_file_size_limit",
        "files": {"sample.DSC": b"XPTS\t3000\nYPTS\t1\n",
                  "sample.DTA": struct.pack("<3000d", *range(3000))},
        "file_size_limit": FILE_SIZE_LIMIT,
        "stdout": CANNOT_WRITE_TOO_LARGE, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # 20000 rows, about 700 KB: writes fail during the conversion
        "name": "output_past_file_size_limit_many_rows",
        "files": {"sample.DSC": b"XPTS\t20000\nYPTS\t1\n",
                  "sample.DTA": struct.pack("<20000d", *range(20000))},
        "file_size_limit": FILE_SIZE_LIMIT,
        "stdout": CANNOT_WRITE_TOO_LARGE, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # the write fails while other threads are still formatting
        "name": "output_past_file_size_limit_in_batches",
        "files": {"sample.DSC": b"XPTS\t%d\nYPTS\t%d\n" % (PLANE_POINTS, PLANE_RECORDS),
                  "sample.DTA": plane_data()},
        "file_size_limit": FILE_SIZE_LIMIT,
        "stdout": CANNOT_WRITE_TOO_LARGE, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # few descriptors left: the CSV is still emptied after the failed write
        "name": "output_past_file_size_limit_few_descriptors",
        "files": ROWS_20000, "file_size_limit": FILE_SIZE_LIMIT, "descriptor_limit": 6,
        "stdout": CANNOT_WRITE_TOO_LARGE, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # the reader of the CSV goes away: a failed write, not death by SIGPIPE
        "name": "output_fifo_reader_goes_away",
        "files": ROWS_20000, "setup": csv_fifo, "feeder": EARLY_READER,
        "stdout": b"... cannot write to sample.csv: \n    ERROR Broken pipe\n" + EXIT,
        "stderr": FAILED, "status": 1,
    },
    # A run that ends before the output is created leaves an existing CSV as it was.
    {   # a description without end, larger than memory
        "name": "endless_description_under_address_limit",
        "files": {"sample.DTA": ONE_DIMENSIONAL_DATA, "sample.csv": OLDER_CSV},
        "setup": endless_description, "address_limit": 1 << 28, "rlimit_only": True,
        "stderr": b"specrow: Error allocating memory\n", "status": 1,
        "outputs": {"sample.csv": OLDER_CSV},
    },
    # The sidecar is written as it is made: memory follows neither its records
    # nor its columns, so it is written under a limit its CSV fits.
    {
        "name": "sidecar_of_many_records_under_address_limit",
        "args": ["--metadata", "sample.DSC"],
        "files": {"sample.DSC": b"XPTS\t2\nYPTS\t300000\nXMIN\t0\nXWID\t1\nYMIN\t0\nYWID\t1\n",
                  "sample.DTA": struct.pack("<600000d", *[0.5] * 600000)},
        "address_limit": 96 << 20, "rlimit_only": True,
        "stderr": b"*** Conversion succeeded rows=300000 ***\n",
        "outputs": {"sample.csv": b"".join(b"%d.000000000,0.500000000" % k + b",0.50000" * 299999
                                           + b"\n" for k in range(2))},
        "check": lambda run_dir: sidecar_columns(run_dir, 300001),
    },
    # A sidecar that finds no memory once its CSV is written (the keywords of a
    # description whose conversion stops at its first empty line) is reported
    # as a sidecar that cannot be written: the verdict stays, and so do the CSV
    # and the old sidecar.
    {
        "name": "sidecar_without_memory_keeps_the_verdict",
        "args": ["--metadata", "sample.DSC"],
        "files": {"sample.DSC": ONE_DIMENSIONAL + b"\n" + b"K\t1\n" * 4000000,
                  "sample.DTA": ONE_DIMENSIONAL_DATA, "sample.json": OLDER_CSV},
        "address_limit": 256 << 20, "rlimit_only": True,
        "stdout": b"... cannot write to sample.json: \n    ERROR Cannot allocate memory\n" + EXIT,
        "stderr": SUCCEEDED_1, "status": 1,
        "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV, "sample.json": OLDER_CSV},
        "check": no_temporary_file,
    },
    {
        "name": "description_is_directory",
        "files": {"sample.DTA": ONE_DIMENSIONAL_DATA, "sample.csv": OLDER_CSV},
        "setup": description_directory,
        "stdout": b"... cannot read sample.DSC: \n    ERROR Is a directory\n" + EXIT,
        "status": 1, "outputs": {"sample.csv": OLDER_CSV},
        # Windows opens no folder as a file.
        "stdout.windows": b"... cannot read sample.DSC: \n    ERROR Permission denied\n" + EXIT,
    },
    {   # the axis file is missing: nothing is created, not even through the link
        "name": "output_dangling_link_to_missing_axis_file",
        "files": {"sample.DSC": AXIS_DESCRIPTION, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "setup": link(("sample.csv", "sample.XGF")),
        "check": lambda run_dir: (still_linked("sample.csv", "sample.XGF")(run_dir)
                                  + absent("sample.XGF")(run_dir)),
        "stdout": (b"... cannot read sample.XGF: \n    ERROR No such file or directory\n"
                   b"    --even-axis computes the field from XMIN and XWID instead\n" + EXIT),
        "status": 1,
    },
    {   # not asked for, yet writing the CSV would create the axis file
        "name": "output_dangling_link_to_undeclared_axis_file", "skip.windows": NEEDS_DANGLING_LINK,
        "files": PAIR, "setup": link(("sample.csv", "./sample.XGF")),
        "check": absent("sample.XGF"),
        "stdout": same_file_report(b"sample.csv", b"sample.XGF"), "status": 1,
        "outputs": PAIR,
    },
    {   # a chain of links, the last one dangling
        "name": "output_dangling_link_chain_to_axis_file", "skip.windows": NEEDS_DANGLING_LINK,
        "files": PAIR, "setup": link(("hop", "sample.XGF"), ("sample.csv", "hop")),
        "check": absent("sample.XGF"),
        "stdout": same_file_report(b"sample.csv", b"sample.XGF"), "status": 1,
        "outputs": PAIR,
    },
    # Several spectra: no output may land on another spectrum's input, whatever
    # the order of the names.
    {
        "name": "several_output_linked_to_later_input",
        "args": ["a", "sample"], "files": dict(PAIR, **{"a.DSC": ONE_DIMENSIONAL,
                                                         "a.DTA": ONE_DIMENSIONAL_DATA}),
        "setup": link(("a.csv", "sample.DTA")), "check": still_linked("a.csv", "sample.DTA"),
        "stdout": b"==> a <==\n" + same_file_report(b"a.csv", b"sample.DTA") + b"==> sample <==\n",
        "stderr": SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": dict(PAIR, **{"sample.csv": ONE_DIMENSIONAL_CSV}),
    },
    {
        "name": "several_output_linked_to_earlier_input",
        "args": ["sample", "a"], "files": dict(PAIR, **{"a.DSC": ONE_DIMENSIONAL,
                                                         "a.DTA": ONE_DIMENSIONAL_DATA}),
        "setup": link(("a.csv", "sample.DSC")), "check": still_linked("a.csv", "sample.DSC"),
        "stdout": b"==> sample <==\n==> a <==\n" + same_file_report(b"a.csv", b"sample.DSC"),
        "stderr": SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": dict(PAIR, **{"sample.csv": ONE_DIMENSIONAL_CSV}),
    },
    {   # a dangling link to an axis file another spectrum of the run would read
        "name": "several_output_dangling_link_to_other_axis_file", "skip.windows": NEEDS_DANGLING_LINK,
        "args": ["sample", "a"], "files": dict(PAIR, **{"a.DSC": ONE_DIMENSIONAL,
                                                         "a.DTA": ONE_DIMENSIONAL_DATA}),
        "setup": link(("sample.csv", "a.XGF")), "check": absent("a.XGF"),
        "stdout": b"==> sample <==\n" + same_file_report(b"sample.csv", b"a.XGF")
                  + b"==> a <==\n",
        "stderr": SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": dict(PAIR, **{"a.csv": ONE_DIMENSIONAL_CSV}),
    },
    {   # a large spectrum among small ones: converted alone, its texts still in order
        "name": "several_large_among_small",
        "args": ["first", "sample", "last"],
        "files": {"first.DSC": ONE_DIMENSIONAL, "first.DTA": ONE_DIMENSIONAL_DATA,
                  "sample.DSC": b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t%d\n"
                                % (PLANE_POINTS, PLANE_RECORDS, PLANE_POINTS - 1),
                  "sample.DTA": plane_data() + b"\0" * 12,
                  "last.DSC": ONE_DIMENSIONAL, "last.DTA": ONE_DIMENSIONAL_DATA + b"\0" * 8},
        "stdout": (b"==> first <==\n==> sample <==\n"
                   b"... 8 bytes remaining, incomplete conversion (?).\nFILE ERROR Success\n"
                   b"==> last <==\n"
                   b"... 8 bytes remaining, incomplete conversion (?).\nFILE ERROR Success\n"),
        "stderr": SUCCEEDED_1 + b"*** Conversion succeeded rows=%d ***\n" % PLANE_RECORDS
                  + SUCCEEDED_1 + b"*** 3 of 3 spectra converted ***\n",
        "outputs": {"first.csv": ONE_DIMENSIONAL_CSV, "sample.csv": plane_csv(),
                    "last.csv": ONE_DIMENSIONAL_CSV},
    },
    {   # a few descriptors per worker, however many names
        "name": "several_under_descriptor_limit",
        "args": [f"s{i}" for i in range(2000)], "files": many_pairs(2000),
        "descriptor_limit": 256,
        "stdout": several(*[b"s%d" % i for i in range(2000)]),
        "stderr": SUCCEEDED_1 * 2000 + b"*** 2000 of 2000 spectra converted ***\n",
        "outputs": {f"s{i}.csv": ONE_DIMENSIONAL_CSV for i in range(2000)},
    },
    {
        "name": "several_named_with_control_bytes",
        "args": [CONTROL_NAME, "missing\x1b"], "skip.windows": NEEDS_CONTROL_BYTES,
        "files": {CONTROL_NAME + ".DSC": ONE_DIMENSIONAL,
                  CONTROL_NAME + ".DTA": ONE_DIMENSIONAL_DATA},
        "stdout": (several(CONTROL_NAME_SHOWN, b"missing\\033")[:-len(b"==> missing\\033 <==\n")]
                   + b"==> missing\\033 <==\n... cannot read missing\\033.DTA: \n"
                   b"    ERROR No such file or directory\n" + EXIT),
        "stderr": SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": {CONTROL_NAME + ".csv": ONE_DIMENSIONAL_CSV},
    },
    # Outside text is shown with its control bytes in octal; the files are the names given.
    {
        "name": "missing_data_named_with_control_bytes",
        "args": [CONTROL_NAME], "skip.windows": NEEDS_CONTROL_BYTES,
        "stdout": (b"... cannot read " + CONTROL_NAME_SHOWN + b".DTA: \n"
                   b"    ERROR No such file or directory\n" + EXIT),
        "status": 1,
    },
    {
        "name": "output_named_with_control_bytes_is_directory",
        "args": [CONTROL_NAME + ".DSC"], "skip.windows": NEEDS_CONTROL_BYTES,
        "files": {CONTROL_NAME + ".DSC": ONE_DIMENSIONAL, CONTROL_NAME + ".DTA": b""},
        "setup": lambda run_dir: os.mkdir(os.path.join(run_dir, CONTROL_NAME + ".csv")),
        "stdout": (b"... cannot write to " + CONTROL_NAME_SHOWN + b".csv: \n"
                   b"    ERROR Is a directory\n" + EXIT),
        "status": 1,
    },
    {
        "name": "pair_named_with_control_bytes",
        "args": [CONTROL_NAME + ".DTA"], "skip.windows": NEEDS_CONTROL_BYTES,
        "files": {CONTROL_NAME + ".DSC": ONE_DIMENSIONAL,
                  CONTROL_NAME + ".DTA": ONE_DIMENSIONAL_DATA},
        "stderr": SUCCEEDED_1, "outputs": {CONTROL_NAME + ".csv": ONE_DIMENSIONAL_CSV},
    },
]


def old_sidecar(mode):
    """An old sample.json of permissions `mode`, which the run replaces."""
    def setup(run_dir):
        path = os.path.join(run_dir, "sample.json")
        with open(path, "wb") as f:
            f.write(b"{}\n")
        os.chmod(path, mode)
    return setup


def mode_of(run_dir, name):
    return stat.S_IMODE(os.stat(os.path.join(run_dir, name)).st_mode)


def sidecar_mode(expected):
    """sample.json has the permissions `expected`, or with None those the
    CSV was created with."""
    def check(run_dir):
        wanted = mode_of(run_dir, "sample.csv") if expected is None else expected
        actual = mode_of(run_dir, "sample.json")
        return [] if actual == wanted else [f"sample.json has mode {actual:o}, expected {wanted:o}"]
    return check


def no_temporary_file(run_dir):
    left = [name for name in os.listdir(run_dir) if ".tmp-" in name]
    return [f"temporary files left: {left}"] if left else []


NEEDS_PERMISSIONS = "needs POSIX permissions"
SIDECAR_CASES = [
    {   # the new sidecar replaces the old one with the old one's permissions
        "name": "sidecar_keeps_old_permissions", "skip.windows": NEEDS_PERMISSIONS,
        "args": ["--metadata", "sample"], "files": PAIR, "setup": old_sidecar(0o640),
        "stderr": SUCCEEDED_1, "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV},
        "check": lambda run_dir: sidecar_mode(0o640)(run_dir) + no_temporary_file(run_dir),
    },
    {
        "name": "sidecar_keeps_old_private_permissions", "skip.windows": NEEDS_PERMISSIONS,
        "args": ["--metadata", "sample"], "files": PAIR, "setup": old_sidecar(0o600),
        "stderr": SUCCEEDED_1, "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV},
        "check": sidecar_mode(0o600),
    },
    {   # a new one gets what the CSV got
        "name": "sidecar_new_permissions_as_the_csv", "skip.windows": NEEDS_PERMISSIONS,
        "args": ["--metadata", "sample"], "files": PAIR,
        "stderr": SUCCEEDED_1, "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV},
        "check": sidecar_mode(None),
    },
]


# Failures of calls that only a bad day gives, made by the fault-injection
# library (tests/fault_injection.cpp): "faults" holds its directives.
CANNOT_WRITE_EIO = b"... cannot write to sample.csv: \n    ERROR Input/output error\n" + EXIT
PLANE_FILES = {"sample.DSC": b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t%d\n"
                             % (PLANE_POINTS, PLANE_RECORDS, PLANE_POINTS - 1),
               "sample.DTA": plane_data()}
FAULT_CASES = [
    {   # NFS reports a lost or over-quota write at the close: the CSV is
        # emptied as after a failed write
        "name": "output_close_fails",
        "files": {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "faults": "close-fails=sample.csv",
        "stdout": CANNOT_WRITE_EIO, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {
        "name": "output_close_fails_in_batches",
        "files": PLANE_FILES, "faults": "close-fails=sample.csv",
        "stdout": CANNOT_WRITE_EIO, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # no descriptor to spare for the file once its stream is closed: the
        # data is sent to the disk first, where the failure shows
        "name": "output_close_fails_at_descriptor_limit",
        "files": {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": ONE_DIMENSIONAL_DATA},
        "faults": "close-fails=sample.csv fsync-fails=sample.csv", "descriptor_limit": 6,
        "stdout": CANNOT_WRITE_EIO, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b""},
    },
    {   # the sidecar reaches the disk before its name replaces the old one's;
        # where that fails, the old one stays and no temporary file is left
        "name": "sidecar_sync_fails",
        "args": ["--metadata", "sample"], "files": PAIR, "setup": old_sidecar(0o644),
        "faults": "fsync-fails=sample.json.tmp-*",
        "stdout": b"... cannot write to sample.json: \n    ERROR Input/output error\n" + EXIT,
        "stderr": SUCCEEDED_1, "status": 1,
        "outputs": {"sample.csv": ONE_DIMENSIONAL_CSV, "sample.json": b"{}\n"},
        "check": no_temporary_file,
    },
    {   # the sidecar is on the disk under its temporary name before the CSV
        # is closed; a close that fails leaves the old sidecar and no
        # temporary file, as a CSV that cannot be written does
        "name": "sidecar_kept_where_output_close_fails",
        "args": ["--metadata", "sample"], "files": PAIR, "setup": old_sidecar(0o644),
        "faults": "close-fails=sample.csv",
        "stdout": CANNOT_WRITE_EIO, "stderr": FAILED, "status": 1,
        "outputs": {"sample.csv": b"", "sample.json": b"{}\n"},
        "check": no_temporary_file,
    },
    {   # the CSV's name checked, then swapped for a link to the data before
        # it is opened: the file opened is checked again before it is emptied
        "name": "output_swapped_for_link_to_data_after_check",
        "files": PAIR, "faults": "link-before-open=sample.csv:sample.DTA",
        "stdout": same_file_report(b"sample.csv", b"sample.DTA"), "status": 1,
        "outputs": PAIR,
    },
    {
        "name": "output_swapped_for_link_to_description_after_check",
        "files": PAIR, "faults": "link-before-open=sample.csv:sample.DSC",
        "stdout": same_file_report(b"sample.csv", b"sample.DSC"), "status": 1,
        "outputs": PAIR,
    },
    {   # another spectrum's input, in a run of several
        "name": "several_output_swapped_for_link_to_other_input_after_check",
        "args": ["sample", "a"],
        "files": dict(PAIR, **{"a.DSC": ONE_DIMENSIONAL, "a.DTA": ONE_DIMENSIONAL_DATA}),
        "faults": "link-before-open=sample.csv:a.DTA",
        "stdout": b"==> sample <==\n" + same_file_report(b"sample.csv", b"a.DTA")
                  + b"==> a <==\n",
        "stderr": SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": dict(PAIR, **{"a.DTA": ONE_DIMENSIONAL_DATA, "a.csv": ONE_DIMENSIONAL_CSV}),
    },
    {
        "name": "several_output_close_fails",
        "args": ["sample", "other"],
        "files": {"sample.DSC": ONE_DIMENSIONAL, "sample.DTA": ONE_DIMENSIONAL_DATA,
                  "other.DSC": ONE_DIMENSIONAL, "other.DTA": ONE_DIMENSIONAL_DATA},
        "faults": "close-fails=sample.csv",
        "stdout": b"==> sample <==\n" + CANNOT_WRITE_EIO + b"==> other <==\n",
        "stderr": FAILED + SUCCEEDED_1 + b"*** 1 of 2 spectra converted ***\n", "status": 1,
        "outputs": {"sample.csv": b"", "other.csv": ONE_DIMENSIONAL_CSV},
    },
]


# The limits are set in the child, whose signals Python has put back to their
# default actions: a write past the file-size limit would end the run by
# SIGXFSZ unless specrow itself turns it into a failed write.
def limits(case, address_limit):
    def apply():
        if "address_limit" in case and address_limit == "rlimit":
            resource.setrlimit(resource.RLIMIT_AS, (case["address_limit"],) * 2)
        if "file_size_limit" in case:
            resource.setrlimit(resource.RLIMIT_FSIZE, (case["file_size_limit"],) * 2)
        if "descriptor_limit" in case:
            resource.setrlimit(resource.RLIMIT_NOFILE, (case["descriptor_limit"],) * 2)
    return apply


# A spectrum large enough that writing its CSV takes a while: 2048 points of
# 4096 records, 64 MiB of data, about 100 MB of text.
BIG_POINTS, BIG_RECORDS = 2048, 4096


def big_pair(run_dir):
    with open(os.path.join(run_dir, "sample.DSC"), "wb") as f:
        f.write(b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t1\n" % (BIG_POINTS, BIG_RECORDS))
    record = struct.pack(f"<{BIG_POINTS}d", *(k * 1.0625 - 700 for k in range(BIG_POINTS)))
    with open(os.path.join(run_dir, "sample.DTA"), "wb") as f:
        f.write(record * BIG_RECORDS)


def run_interrupted(program, case, address_limit):
    """Sends the signal once the CSV has begun to be written; the run must end
    by that signal, with the CSV empty (not partial, not sparse)."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        big_pair(run_dir)
        csv = os.path.join(run_dir, "sample.csv")
        cpus = case["cpus"]

        # The run is started with the signal's default action, whatever this
        # runner inherited: a shell's background job (or nohup) ignores SIGINT
        # or SIGHUP, and a signal ignored at start is one specrow keeps ignoring.
        def start():
            signal.signal(case["signal"], signal.SIG_DFL)
            if cpus:
                os.sched_setaffinity(0, cpus)
        process = subprocess.Popen(
            **program.start(["sample.DSC"]), cwd=run_dir, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=start)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(csv) and os.path.getsize(csv) > 0:
                break
            time.sleep(0.0005)
        process.send_signal(case["signal"])
        stdout, stderr = process.communicate(timeout=60)
        if process.returncode != -case["signal"]:
            failures.append(f"exit status {process.returncode}, expected death by signal "
                            f"{case['signal']} (the run may have ended before it was sent)")
        compare("standard output", b"", stdout, failures)
        compare("standard error", b"", stderr, failures)
        if not os.path.exists(csv):
            failures.append("sample.csv was removed")
        elif os.path.getsize(csv) != 0:
            failures.append(f"sample.csv holds {os.path.getsize(csv)} bytes")
    return failures


# SIGINT and SIGHUP on every CPU (the signals are taken by a thread of their
# own), SIGTERM on one CPU (the handler runs on the one thread that writes).
INTERRUPTED = [
    {"name": "interrupted_" + name, "run": run_interrupted, "signal": number, "cpus": cpus}
    for name, number, cpus in [("sigint", signal.SIGINT, None),
                               ("sighup", signal.SIGHUP, None),
                               ("sigterm_one_cpu", signal.SIGTERM, [min(os.sched_getaffinity(0))])]
]


def outcome_under_limit(program, run_dir, kib, points, records, failures):
    """Converts the formula's spectrum in run_dir under an address-space limit
    of kib KiB: "unloaded" where the loader could not start the program,
    "succeeded" with the whole CSV the formula gives, "failed" where the run
    failed cleanly (a no-memory report, no partial CSV); anything else is added
    to failures."""
    result = subprocess.run(**program.start(["sample.DSC"]), cwd=run_dir,
                            capture_output=True, timeout=120,
                            preexec_fn=limits({"address_limit": kib << 10}, "rlimit"))
    # A limit below what the loader needs to map the program and its C
    # library, or to set up the first thread's thread-local storage, says
    # nothing of the converter: the program never ran.
    if (result.returncode == 127 and not result.stdout and
            (b"error while loading shared libraries" in result.stderr or
             b"cannot allocate TLS data structures for initial thread" in result.stderr)):
        return "unloaded"
    csv_path = os.path.join(run_dir, "sample.csv")
    csv = open(csv_path, "rb").read() if os.path.exists(csv_path) else None
    if result.returncode == 0 and result.stderr.startswith(b"*** Conversion succeeded"):
        if result.stderr != b"*** Conversion succeeded rows=%d ***\n" % records:
            failures.append(f"{kib} KiB: standard error {result.stderr[:200]!r}")
        if result.stdout:
            failures.append(f"{kib} KiB: standard output {result.stdout[:200]!r}")
        if csv is None:
            failures.append(f"{kib} KiB: no sample.csv")
        elif csv != b"".join(formula_lines(points, records)):
            compare_lines(f"{kib} KiB: sample.csv", formula_lines(points, records), csv, failures)
        return "succeeded"
    # A run that ends before its CSV is opened leaves none.
    clean = (re.fullmatch(rb"\.\.\. no memory \(\d+ bytes\)\n" + EXIT, result.stdout)
             and result.stderr == FAILED and result.returncode == 0 and csv == b"")
    clean = clean or (result.stdout == b"" and result.returncode == 1 and csv in (b"", None)
                      and result.stderr == b"specrow: Error allocating memory\n")
    if not clean:
        failures.append(f"{kib} KiB: status {result.returncode}, "
                        f"stdout {result.stdout[:200]!r}, stderr {result.stderr[:200]!r}")
    return "failed"


def lay_out_formula(run_dir, points, records):
    for name, content in {"sample.DSC": formula_description(points, records),
                          "sample.DTA": formula_data(points, records)}.items():
        with open(os.path.join(run_dir, name), "wb") as f:
            f.write(content)


def sweep_address_limits(program, case, address_limit):
    """Converts the formula's spectrum under every address-space limit of the
    range: each run either succeeds with the whole CSV the formula gives or fails
    cleanly with a no-memory report and an empty CSV, and once one limit
    succeeds, every larger one does."""
    failures = []
    points, records = case["layout"]
    succeeded_at = None
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        lay_out_formula(run_dir, points, records)
        for kib in range(*case["kib"]):
            outcome = outcome_under_limit(program, run_dir, kib, points, records, failures)
            if outcome == "unloaded" and succeeded_at is not None:
                failures.append(f"cannot be loaded under {kib} KiB, succeeded under "
                                f"{succeeded_at} KiB")
            elif outcome == "succeeded":
                succeeded_at = succeeded_at or kib
            elif outcome == "failed" and succeeded_at is not None:
                failures.append(f"fails under {kib} KiB, succeeded under {succeeded_at} KiB")
    if succeeded_at is None:
        failures.append("no limit of the range let the conversion succeed")
    return failures


def sweep_above_the_loader(program, case, address_limit):
    """Finds the lowest address-space limit under which the loader starts the
    program, then converts under every limit of the next 256 KiB in steps of
    4 KiB: the C++ library's memory for throwing bad_alloc is taken there
    before main, and a start without it must fail as cleanly as any other."""
    failures = []
    points, records = case["layout"]
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        lay_out_formula(run_dir, points, records)
        low, high = 1024, 65536
        if outcome_under_limit(program, run_dir, high, points, records, failures) == "unloaded":
            return [f"cannot be loaded under {high} KiB"]
        while high - low > 4:
            middle = (low + high) // 2
            if outcome_under_limit(program, run_dir, middle, points, records, []) == "unloaded":
                low = middle
            else:
                high = middle
        for kib in range(high, high + 256, 4):
            if os.path.exists(os.path.join(run_dir, "sample.csv")):
                os.remove(os.path.join(run_dir, "sample.csv"))
            outcome_under_limit(program, run_dir, kib, points, records, failures)
    return failures


# Many records of few points, and a two-dimensional set converted in batches;
# each range begins where the conversion cannot succeed yet, so that it meets
# both outcomes.
SWEEPS = [
    {"name": "address_limit_sweep_" + name, "run": sweep_address_limits, "layout": layout,
     "kib": kib, "address_limit": 0, "rlimit_only": True}
    for name, layout, kib in [("few_points", (6, 30000), (5000, 20000, 500)),
                              ("in_batches", (4096, 300), (8000, 60000, 1000))]
]
SWEEPS.append({"name": "address_limit_just_above_the_loader", "run": sweep_above_the_loader,
               "layout": (6, 30000), "address_limit": 0, "rlimit_only": True})


# A spectrum far above every size at which the reading or the formatting
# changes its way (pieces read on several threads, batches on every CPU, the
# vector paths): 4096 points of 2048 records, 64 MiB of data, about 94 MB of
# text, every line checked against the formula; on every CPU, on one, and
# stored big-endian.
LARGE_POINTS, LARGE_RECORDS = 4096, 2048


def run_large(program, case, address_limit):
    def lay_out(run_dir):
        with open(os.path.join(run_dir, "sample.DSC"), "wb") as f:
            f.write(formula_description(LARGE_POINTS, LARGE_RECORDS,
                                        b"BSEQ\tBIG\n" if case["big_endian"] else b""))
        with open(os.path.join(run_dir, "sample.DTA"), "wb") as f:
            f.write(formula_data(LARGE_POINTS, LARGE_RECORDS, case["big_endian"]))

    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        lay_out(run_dir)
        cpus = case["cpus"]
        result = program.run(["sample.DSC"], afresh(run_dir, lay_out), cwd=run_dir,
                             capture_output=True, timeout=300,
                             preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        compare("standard output", b"", result.stdout, failures)
        compare("standard error", b"*** Conversion succeeded rows=%d ***\n" % LARGE_RECORDS,
                result.stderr, failures)
        if result.returncode != 0:
            failures.append(f"exit status {result.returncode}, expected 0")
        csv = os.path.join(run_dir, "sample.csv")
        if not os.path.isfile(csv):
            failures.append("sample.csv was not written")
        else:
            compare_lines("sample.csv", formula_lines(LARGE_POINTS, LARGE_RECORDS),
                          open(csv, "rb").read(), failures)
    return failures


LARGE = [
    {"name": "large_" + name, "run_program": run_large, "cpus": cpus, "big_endian": big}
    for name, cpus, big in [("every_cpu", None, False),
                            ("one_cpu", [min(os.sched_getaffinity(0))], False),
                            ("big_endian", None, True)]
]


SLOW_PAIR_STDERR = SUCCEEDED_1 * 2 + b"*** 2 of 2 spectra converted ***\n"
DRAWING = re.compile(rb"\r([^\r\n\033]*)\033\[K")


def check_drawings_erased(stderr, failures):
    """Nothing is written while a line is drawn, and none is left at the end."""
    drawn = False
    for piece in re.split(rb"(\r[^\r\n\033]*\033\[K)", stderr):
        if DRAWING.fullmatch(piece):
            drawn = piece != b"\r\033[K"
        elif piece and drawn:
            failures.append(f"{piece!r} written over a drawn line")
    if drawn:
        failures.append("the progress line was left drawn")


def run_on_terminal(program, case, address_limit):
    """Standard error is a pseudo-terminal: the progress line is drawn while the
    run waits for a slow spectrum and erased before any other text; without the
    drawings, the text is the run's own. Into a pipe, the same run writes no
    drawing at all."""
    import pty
    import tty
    failures = []
    for terminal in (True, False):
        if terminal:
            try:
                main_end, other_end = pty.openpty()
            except OSError as error:  # "out of pty devices"
                return skip(f"no pseudo-terminal: {error}")
        with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
            for name, content in PAIR.items():
                with open(os.path.join(run_dir, name), "wb") as f:
                    f.write(content)
            with open(os.path.join(run_dir, "slow.DSC"), "wb") as f:
                f.write(ONE_DIMENSIONAL)
            slow_fifo(run_dir)
            feeder = subprocess.Popen([sys.executable, "-c", SLOW_FEEDER], cwd=run_dir)
            if terminal:
                tty.setraw(other_end)  # no translation of line feeds
                process = subprocess.Popen(**program.start(["slow", "sample"]),
                                           cwd=run_dir, stdout=subprocess.PIPE, stderr=other_end)
                os.close(other_end)
                stdout = process.stdout.read()
                stderr = b""
                while True:
                    try:
                        chunk = os.read(main_end, 65536)
                    except OSError:  # the other end closed
                        break
                    if not chunk:
                        break
                    stderr += chunk
                os.close(main_end)
                process.wait(timeout=60)
            else:
                process = subprocess.run(**program.start(["slow", "sample"]),
                                         cwd=run_dir, capture_output=True, timeout=60)
                stdout, stderr = process.stdout, process.stderr
            feeder.wait(timeout=10)
            where = "on a terminal" if terminal else "into a pipe"
            compare(f"standard output {where}", several(b"slow", b"sample"), stdout, failures)
            if process.returncode != 0:
                failures.append(f"exit status {process.returncode} {where}")
            drawings = [m.group(1) for m in DRAWING.finditer(stderr)]
            if terminal:
                if b"specrow: 0 of 2 spectra" not in drawings:
                    failures.append(f"no progress line drawn: {stderr!r}")
                check_drawings_erased(stderr, failures)
            elif drawings:
                failures.append(f"drawings into a pipe: {drawings!r}")
            compare(f"standard error {where}, drawings removed", SLOW_PAIR_STDERR,
                    DRAWING.sub(b"", stderr), failures)
    return failures




def csv_reader(run_dir):
    """The reading end of sample.csv, made a FIFO, opened without waiting for
    the writer."""
    csv_fifo(run_dir)
    return os.open(os.path.join(run_dir, "sample.csv"), os.O_RDONLY | os.O_NONBLOCK)


def read_fifo(fd, process, pause=0.0, enough=None):
    """What `process` writes into the FIFO `fd` until it closes it (or ends
    without opening it), or `enough` bytes; `pause` seconds after each read."""
    data = b""
    opened = False
    while enough is None or len(data) < enough:
        try:
            piece = os.read(fd, 65536)
        except BlockingIOError:  # open, nothing to read yet
            opened = True
            select.select([fd], [], [], 1)
            continue
        if piece:
            opened = True
            data += piece
            time.sleep(pause)
        elif opened or process.poll() is not None:
            break  # closed, or never opened: no writer yet reads as the end too
        else:
            time.sleep(0.001)
    return data


# A spectrum whose CSV, about 2.5 MB, is written in batches on every CPU.
FIFO_POINTS, FIFO_RECORDS = 4096, 64


def fifo_pair(run_dir, names=("sample",)):
    for name in names:
        with open(os.path.join(run_dir, name + ".DSC"), "wb") as f:
            f.write(formula_description(FIFO_POINTS, FIFO_RECORDS))
        with open(os.path.join(run_dir, name + ".DTA"), "wb") as f:
            f.write(formula_data(FIFO_POINTS, FIFO_RECORDS))


def run_signal_ignored(program, case, address_limit):
    """The signal is ignored when specrow starts, as a shell leaves SIGINT for
    a background job and nohup SIGHUP: sent while the CSV is being written
    (into a FIFO that this runner reads), it changes nothing."""
    failures = []
    number = case["signal"]
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        fifo_pair(run_dir, ("sample", "other"))
        fd = csv_reader(run_dir)
        process = subprocess.Popen(
            **program.start(case["args"]), cwd=run_dir, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
        written = read_fifo(fd, process, enough=1)
        for _ in range(3):
            process.send_signal(number)
            time.sleep(0.05)
        written += read_fifo(fd, process)
        os.close(fd)
        stdout, stderr = process.communicate(timeout=60)
        compare("standard output", case["stdout"], stdout, failures)
        compare("standard error", case["stderr"], stderr, failures)
        if process.returncode != 0:
            failures.append(f"exit status {process.returncode}, expected 0")
        compare_lines("sample.csv", formula_lines(FIFO_POINTS, FIFO_RECORDS), written, failures)
        other = os.path.join(run_dir, "other.csv")
        if case["args"] != ["sample"] and not os.path.isfile(other):
            failures.append("other.csv was not written")
        elif case["args"] != ["sample"]:
            compare_lines("other.csv", formula_lines(FIFO_POINTS, FIFO_RECORDS),
                          open(other, "rb").read(), failures)
    return failures


SUCCEEDED_FIFO = b"*** Conversion succeeded rows=%d ***\n" % FIFO_RECORDS
SIGNAL_IGNORED = [
    {"name": f"{name}_ignored_at_start{suffix}", "run": run_signal_ignored, "signal": number,
     "args": args, "stdout": stdout, "stderr": stderr}
    for name, number in [("sigint", signal.SIGINT), ("sighup", signal.SIGHUP),
                         ("sigquit", signal.SIGQUIT)]
    for suffix, args, stdout, stderr in [
        ("", ["sample"], b"", SUCCEEDED_FIFO),
        ("_several", ["sample", "other"], several(b"sample", b"other"),
         SUCCEEDED_FIFO * 2 + b"*** 2 of 2 spectra converted ***\n")]
]


PROGRESS_DRAWING = re.compile(rb"specrow: (\d+)% of sample\.csv written")


def run_single_on_terminal(program, case, address_limit):
    """Standard error is a pseudo-terminal and the CSV a FIFO read slowly: the
    line "specrow: N% of sample.csv written" is drawn, N never falling, and
    erased before the verdict; the text without the drawings is the run's own."""
    import pty
    import threading
    import tty
    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        fifo_pair(run_dir)
        fd = csv_reader(run_dir)
        try:
            main_end, other_end = pty.openpty()
        except OSError as error:  # "out of pty devices"
            os.close(fd)
            return skip(f"no pseudo-terminal: {error}")
        tty.setraw(other_end)
        process = subprocess.Popen(**program.start(["sample"]), cwd=run_dir,
                                   stdout=subprocess.PIPE, stderr=other_end)
        os.close(other_end)
        terminal = []

        def read_terminal():
            while True:
                try:
                    chunk = os.read(main_end, 65536)
                except OSError:  # the other end closed
                    return
                if not chunk:
                    return
                terminal.append(chunk)
        reader = threading.Thread(target=read_terminal)
        reader.start()
        # About 2.5 MB at 64 KiB per 40 ms: a run of one and a half seconds.
        written = read_fifo(fd, process, pause=0.04)
        os.close(fd)
        stdout = process.stdout.read()
        process.wait(timeout=60)
        reader.join(timeout=60)
        os.close(main_end)
        stderr = b"".join(terminal)
    compare("standard output", b"", stdout, failures)
    if process.returncode != 0:
        failures.append(f"exit status {process.returncode}")
    compare_lines("sample.csv", formula_lines(FIFO_POINTS, FIFO_RECORDS), written, failures)
    drawings = [m.group(1) for m in DRAWING.finditer(stderr)]
    shown = [PROGRESS_DRAWING.fullmatch(text) for text in drawings if text]
    if not shown:
        failures.append(f"no progress line drawn: {stderr[:300]!r}")
    elif not all(shown):
        failures.append(f"drawings other than the progress line: {drawings!r}")
    else:
        percents = [int(m.group(1)) for m in shown]
        if percents != sorted(percents) or percents[-1] > 100:
            failures.append(f"the progress went {percents}")
    check_drawings_erased(stderr, failures)
    compare("standard error, drawings removed", SUCCEEDED_FIFO, DRAWING.sub(b"", stderr),
            failures)
    return failures


ON_TERMINAL = [
    {"name": name, "run": run, "skip.windows": "needs a pseudo-terminal and a FIFO"}
    for name, run in [("several_progress_on_terminal", run_on_terminal),
                      ("single_progress_on_terminal", run_single_on_terminal)]
]


# Setups that exist only on POSIX systems, by the key that asks for them.
NOT_ON_WINDOWS = {
    "address_limit": "needs an address-space limit (RLIMIT_AS)",
    "file_size_limit": "needs a file-size limit (RLIMIT_FSIZE)",
    "descriptor_limit": "needs a descriptor limit (RLIMIT_NOFILE)",
    "feeder": "needs a FIFO",
    "signal": "needs POSIX signals",
    "faults": "needs a library preloaded into the binary (LD_PRELOAD)",
}


# What qemu-user cannot give a Linux program of another processor, by the key
# that asks for it: the emulator maps the program's address space itself, with
# room of its own, so RLIMIT_AS limits qemu (which may not even start) rather
# than the program.
NOT_UNDER_QEMU = {
    "address_limit": "needs an address-space limit (RLIMIT_AS), which qemu-user's own mappings take",
    "faults": "needs a library preloaded into the binary, which qemu-user would take for its own",
}


def windows_skip(case):
    for key, reason in NOT_ON_WINDOWS.items():
        if key in case:
            return reason
    return case.get("skip.windows")


def run_any(program, case, address_limit):
    """Runs the case through its own runner (a Linux program's only) or
    through run_case."""
    if program.windows:
        reason = windows_skip(case)
        if reason:
            return skip(reason)
    elif program.run_with:
        for key, reason in NOT_UNDER_QEMU.items():
            if key in case:
                return skip(reason)
    if "faults" in case and program.fault_env(case["faults"]) is None:
        return skip("needs the fault-injection library, which only a native Linux build makes")
    if "run_program" in case:
        return case["run_program"](program, case, address_limit)
    if "run" in case:
        return case["run"](program, case, address_limit)
    return run_case(program, case, address_limit)


def run_case(program, case, address_limit):
    if program.windows:
        case = dict(case, **{key[: -len(".windows")]: value for key, value in case.items()
                             if key.endswith(".windows")})
    def lay_out(run_dir):
        for name, content in case.get("files", {}).items():
            path = os.path.join(run_dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        if "setup" in case:
            case["setup"](run_dir)

    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-failure-") as run_dir:
        lay_out(run_dir)
        feeder = None
        if "feeder" in case:
            feeder = subprocess.Popen([sys.executable, "-c", case["feeder"]], cwd=run_dir)
        env = program.fault_env(case["faults"]) if "faults" in case else dict(os.environ)
        if "address_limit" in case and address_limit == "asan":
            # Refused like an allocation that does not fit the space left under
            # the limit (the program's own mappings take a little of it).
            cap = (case["address_limit"] >> 20) - 1
            env["ASAN_OPTIONS"] = ":".join(filter(None, [
                env.get("ASAN_OPTIONS"), "allocator_may_return_null=1",
                f"max_allocation_size_mb={cap}"]))
        result = program.run(case.get("args", ["sample.DSC"]), afresh(run_dir, lay_out),
                             cwd=run_dir, capture_output=True, timeout=120, env=env,
                             preexec_fn=limits(case, address_limit))
        if feeder is not None:
            wait_for_feeder(feeder, failures)
        compare("standard output", program.expected(case.get("stdout", b"")), result.stdout,
                failures)
        stderr = result.stderr
        if "address_limit" in case and address_limit == "asan":
            stderr = re.sub(rb"(?m)^==\d+==WARNING: AddressSanitizer failed to allocate .*\n", b"",
                            stderr)
        compare("standard error", case.get("stderr", b""), stderr, failures)
        if result.returncode != case.get("status", 0):
            failures.append(f"exit status {result.returncode}, expected {case.get('status', 0)}")
        for name, expected in case.get("outputs", {}).items():
            check_written(run_dir, name, expected, failures)
        if "check" in case:
            failures += case["check"](run_dir)
    return failures


def main():
    program, rest = program_and_rest(sys.argv[1:])
    address_limit = "rlimit"
    chosen = []
    skipped = {}
    for word in rest:
        if word.startswith("--address-limit="):
            address_limit = word.partition("=")[2]
        elif word.startswith("--skip="):
            name, _, reason = word.partition("=")[2].partition(":")
            skipped[name] = reason or "skipped on request"
        else:
            chosen.append(word)
    CASES.extend(LARGE + INTERRUPTED + SIGNAL_IGNORED + SWEEPS + ON_TERMINAL + SIDECAR_CASES
                 + FAULT_CASES)
    unknown = (set(chosen) | set(skipped)) - {case["name"] for case in CASES}
    if unknown:
        print("no such case: " + ", ".join(sorted(unknown)))
        return 1
    cases = [case for case in CASES if not chosen or case["name"] in chosen]

    def run_or_skip(case):
        if case["name"] in skipped:
            return skip(skipped[case["name"]])
        if address_limit == "none" and "address_limit" in case:
            return skip("needs an address-space limit, which this run sets none of")
        if address_limit != "rlimit" and case.get("rlimit_only"):
            return skip("needs the address-space limit as RLIMIT_AS")
        return run_any(program, case, address_limit)
    return report(((case["name"], run_or_skip(case)) for case in cases), program)


if __name__ == "__main__":
    sys.exit(main())
