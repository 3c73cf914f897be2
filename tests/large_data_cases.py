#!/usr/bin/env python3
"""Runs the specrow binary on data files of many MiB, read as the lines need them.

usage: large_data_cases.py SPECROW [--address-limit=rlimit|asan|none] [--run-with=WORD ...] [CASE ...]

A regular data file is read a block of points of every record at a time, so
memory stays far below the size of the data; its records are counted from its
size before the first row is written. The cases: a data file that is cut
shorter while it is converted, on one CPU and on all of them (a read error and
an empty CSV, never a CSV of made-up values); a two-dimensional set through a
FIFO, which is read whole; a data file four times the size of the address-space
limit, which converts (on all CPUs and on one); and one of four blocks,
which converts on every platform. With --metadata: the FIFO's data, hashed as
they are read, and a data file that grows once its rows are being written,
whose new bytes the sidecar's SHA-256 leaves out. Each compares standard
output, standard error, exit status and the CSV byte for byte, as
end_to_end.py does.

The address-space case needs RLIMIT_AS (--address-limit=rlimit, the default);
under the other values it is reported as skipped. A Windows binary skips the
cases that need a FIFO, POSIX resource limits or CPU affinity.
"""

import array
import hashlib
import json
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import compare, report, runner_arguments, skip, wait_for_feeder  # noqa: E402

FAILED = b"*** Conversion Failed ***\n"
DATA_SHRANK = (b"... read error, incomplete conversion (?).\n"
               b"FILE ERROR the data file became shorter while it was read\n")

# Point k of record r holds n / 4, n = (3 k + 5 r) mod 65521: the values differ
# from point to point and from record to record (no two records alike, no
# period of a power of two along a record), so that rows of swapped records or
# shifted points differ, and their text is plain to write down.
MODULUS = 65521
QUARTERS = (b"00000", b"25000", b"50000", b"75000")


def description(points, records):
    return b"XPTS\t%d\nYPTS\t%d\nXMIN\t0\nXWID\t%d\n" % (points, records, points - 1)


def value_count(points, records):
    """The n of every value are among the first value_count of the table."""
    return 3 * points + 5 * records


def write_set(run_dir, points, records):
    with open(os.path.join(run_dir, "sample.DSC"), "wb") as f:
        f.write(description(points, records))
    table = array.array("d", ((m % MODULUS) / 4 for m in range(value_count(points, records))))
    if sys.byteorder == "big":
        table.byteswap()  # the data is little-endian, as Xepr writes it by default
    with open(os.path.join(run_dir, "sample.DTA"), "wb") as f:
        for r in range(records):
            f.write(table[5 * r:5 * r + 3 * points:3].tobytes())


def expected_lines(points, records):
    """The CSV of write_set's data, line by line: the abscissa runs over the
    integers, the first record has 9 decimals, the later ones 5."""
    count = value_count(points, records)
    first = []
    later = []
    for m in range(count):
        whole, quarter = divmod(m % MODULUS, 4)
        first.append(b"%d.%s0000" % (whole, QUARTERS[quarter]))
        later.append(b",%d.%s" % (whole, QUARTERS[quarter]))
    for k in range(points):
        yield (b"%d.000000000," % k + first[3 * k]
               + b"".join(later[3 * k + 5:3 * k + 5 * records:5]) + b"\n")


def compare_csv(path, points, records, failures):
    """Compares the CSV with the expected lines, a line at a time: the CSVs
    here are far too large to hold twice."""
    with open(path, "rb") as csv:
        for k, line in enumerate(expected_lines(points, records)):
            got = csv.readline()
            if got != line:
                failures.append(f"sample.csv line {k + 1}: {got[:80]!r}..., expected {line[:80]!r}...")
                return
        rest = csv.read(80)
        if rest:
            failures.append(f"sample.csv goes on after the last line: {rest!r}")


def pinned(cpus):
    return (lambda: os.sched_setaffinity(0, cpus)) if cpus else None


def run_shrinking(program, case, address_limit):
    """Cuts the data file to a few bytes once the CSV has begun to be written:
    the rows already written hold values of the records counted at the start,
    so the run must end with the read error and an empty CSV."""
    if program.windows and case["cpus"]:
        return skip("needs CPU affinity")
    failures = []
    points, records = case["layout"]
    with tempfile.TemporaryDirectory(prefix="specrow-large-") as run_dir:
        write_set(run_dir, points, records)
        csv = os.path.join(run_dir, "sample.csv")
        # Started as Program.run starts it, but without waiting for the end.
        if program.run_with:
            command, executable = program.run_with + [program.path], None
        else:
            command, executable = ["specrow"], program.path
        process = subprocess.Popen(command + ["sample.DSC"], executable=executable, cwd=run_dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=pinned(case["cpus"]))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(csv) and os.path.getsize(csv) > 0:
                break
            time.sleep(0.0005)
        os.truncate(os.path.join(run_dir, "sample.DTA"), 3)
        stdout, stderr = process.communicate(timeout=120)
        if stderr.startswith(b"*** Conversion succeeded"):
            failures.append("the run ended before the data file was cut shorter")
        compare("standard output", DATA_SHRANK, stdout, failures)
        compare("standard error", FAILED, stderr, failures)
        if process.returncode != 0:
            failures.append(f"exit status {process.returncode}, expected 0")
        if not os.path.exists(csv):
            failures.append("sample.csv was removed")
        elif os.path.getsize(csv) != 0:
            failures.append(f"sample.csv holds {os.path.getsize(csv)} bytes")
    return failures


# Writes the data into the FIFO in pieces of 64 KiB, which split values and
# records, so that the reader meets short reads before the writer closes.
FIFO_FEEDER = r"""
import sys
with open("sample.feed", "rb") as feed, open("sample.DTA", "wb", buffering=0) as fifo:
    while True:
        piece = feed.read(65531)
        if not piece:
            break
        fifo.write(piece)
"""


def check_sidecar_data(run_dir, data, failures):
    """The sidecar names the data file with the size and SHA-256 of `data`,
    the bytes the run read."""
    with open(os.path.join(run_dir, "sample.json"), encoding="utf-8") as f:
        source = json.load(f)["source"]["data"]
    if source["bytes"] != len(data):
        failures.append(f"the sidecar gives the data {source['bytes']} bytes, not {len(data)}")
    if source["sha256"] != hashlib.sha256(data).hexdigest():
        failures.append("the sidecar's SHA-256 of the data is not that of the bytes read")


def run_fifo(program, case, address_limit):
    """A two-dimensional set large enough to be converted in batches on every
    CPU comes through a FIFO, which cannot be read at an offset: it is read
    whole, and the CSV is the one a regular file gives. With --metadata the
    data are hashed as they are read: the sidecar gives their size and SHA-256."""
    if program.windows:
        return skip("needs a FIFO")
    failures = []
    points, records = case["layout"]
    sidecar = case.get("metadata", False)
    with tempfile.TemporaryDirectory(prefix="specrow-large-") as run_dir:
        write_set(run_dir, points, records)
        os.rename(os.path.join(run_dir, "sample.DTA"), os.path.join(run_dir, "sample.feed"))
        os.mkfifo(os.path.join(run_dir, "sample.DTA"))
        feeder = subprocess.Popen([sys.executable, "-c", FIFO_FEEDER], cwd=run_dir)
        result = program.run((["--metadata"] if sidecar else []) + ["sample.DSC"], cwd=run_dir,
                             capture_output=True, timeout=120)
        wait_for_feeder(feeder, failures)
        check_converted(result, run_dir, points, records, failures)
        if sidecar and not failures:
            with open(os.path.join(run_dir, "sample.feed"), "rb") as f:
                check_sidecar_data(run_dir, f.read(), failures)
    return failures


def run_growing_with_sidecar(program, case, address_limit):
    """A record and a half are appended to the data file once the CSV has
    begun to be written: neither the CSV nor the sidecar's SHA-256 holds them,
    for the records were counted, and the file's size taken, before."""
    failures = []
    points, records = case["layout"]
    with tempfile.TemporaryDirectory(prefix="specrow-large-") as run_dir:
        write_set(run_dir, points, records)
        data_path = os.path.join(run_dir, "sample.DTA")
        with open(data_path, "rb") as f:
            data = f.read()
        csv = os.path.join(run_dir, "sample.csv")
        process = subprocess.Popen(**program.start(["--metadata", "sample.DSC"]), cwd=run_dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(csv) and os.path.getsize(csv) > 0:
                break
            time.sleep(0.0005)
        with open(data_path, "ab") as f:
            f.write(b"\x7f" * (points * 8 * 3 // 2))
        stdout, stderr = process.communicate(timeout=120)
        result = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
        if process.returncode == 0 and os.path.getsize(csv) == 0:
            failures.append("the run ended before the data file grew")
        check_converted(result, run_dir, points, records, failures)
        if not failures:
            check_sidecar_data(run_dir, data, failures)
    return failures


def check_converted(result, run_dir, points, records, failures):
    """The run said nothing but its success and wrote the CSV of the formula."""
    compare("standard output", b"", result.stdout, failures)
    compare("standard error", b"*** Conversion succeeded rows=%d ***\n" % records,
            result.stderr, failures)
    if result.returncode != 0:
        failures.append(f"exit status {result.returncode}, expected 0")
    compare_csv(os.path.join(run_dir, "sample.csv"), points, records, failures)


def run_in_blocks(program, case, address_limit):
    """A data file of several blocks, read at offsets by one thread and by
    several at once, gives the CSV of its values."""
    failures = []
    points, records = case["layout"]
    with tempfile.TemporaryDirectory(prefix="specrow-large-") as run_dir:
        write_set(run_dir, points, records)
        result = program.run(["sample.DSC"], cwd=run_dir, capture_output=True, timeout=300)
        check_converted(result, run_dir, points, records, failures)
    return failures


def run_under_address_limit(program, case, address_limit):
    """The data file is four times the size of the address space the run may
    take, and converts all the same; on one CPU too, where the block of a page
    of every record would take all of that space and the block of the default
    size is read instead."""
    if program.windows:
        return skip("needs an address-space limit (RLIMIT_AS)")
    cpus = case.get("cpus")
    if cpus is not None and not hasattr(os, "sched_setaffinity"):
        return skip("needs CPU affinity")
    if address_limit != "rlimit":
        return skip("needs an address-space limit (RLIMIT_AS), which this build cannot take")
    if program.run_with:
        return skip("the emulator's own mappings take the address space the limit gives")
    failures = []
    points, records = case["layout"]
    limit = case["address_limit"]

    def apply():
        if cpus:
            os.sched_setaffinity(0, cpus)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    with tempfile.TemporaryDirectory(prefix="specrow-large-") as run_dir:
        write_set(run_dir, points, records)
        data_bytes = os.path.getsize(os.path.join(run_dir, "sample.DTA"))
        if data_bytes < 4 * limit:
            failures.append(f"the data file holds {data_bytes} bytes, less than four times the limit")
        result = program.run(["sample.DSC"], cwd=run_dir, capture_output=True, timeout=120,
                             preexec_fn=apply)
        check_converted(result, run_dir, points, records, failures)
    return failures


ONE_CPU = [min(os.sched_getaffinity(0))] if hasattr(os, "sched_getaffinity") else None

CASES = [
    # 64 MiB: four blocks, each read after the one before is written.
    {"name": "data_shrinks_while_read_one_cpu", "run": run_shrinking,
     "layout": (2048, 4096), "cpus": ONE_CPU},
    # 256 MiB: sixteen blocks, read by the workers two at a time.
    {"name": "data_shrinks_while_read_in_batches", "run": run_shrinking,
     "layout": (2048, 16384), "cpus": None},
    # 64 MiB: four blocks.
    {"name": "two_dimensional_in_blocks", "run": run_in_blocks, "layout": (2048, 4096)},
    # 8 MB, rows of 1000 records: batches on every CPU from data held whole.
    {"name": "two_dimensional_from_fifo", "run": run_fifo, "layout": (1000, 1000)},
    # 8 MB through a FIFO, hashed as read for the sidecar.
    {"name": "two_dimensional_from_fifo_with_sidecar", "run": run_fifo, "metadata": True,
     "layout": (1000, 1000)},
    # 64 MiB: four blocks, hashed in the file's order while the rows are written.
    {"name": "data_grows_while_hashed", "run": run_growing_with_sidecar, "layout": (2048, 4096)},
    # 256 MiB of data under 64 MiB of address space.
    {"name": "data_four_times_the_address_limit", "run": run_under_address_limit,
     "layout": (2048, 16384), "address_limit": 64 << 20},
    # The same on one CPU: 16384 pages of 4 KiB are the whole limit.
    {"name": "data_four_times_the_address_limit_one_cpu", "run": run_under_address_limit,
     "layout": (2048, 16384), "address_limit": 64 << 20, "cpus": ONE_CPU},
]


def main():
    program, address_limit, cases = runner_arguments(sys.argv[1:], CASES)
    if cases is None:
        return 1
    return report((case["name"], case["run"](program, case, address_limit)) for case in cases)


if __name__ == "__main__":
    sys.exit(main())
