#!/usr/bin/env python3
"""Runs the specrow binary on every case folder and compares what it did, byte for byte.

usage: end_to_end.py SPECROW CASES_DIR [CASE ...]

A case folder holds the files of one run; each runs in a fresh temporary directory:
  args          the arguments, one per line (no file: the one argument sample.DSC;
                an empty file: no argument at all)
  stdout        expected standard output (no file: nothing)
  stderr        expected standard error (no file: nothing)
  status        expected exit status (no file: 0)
  NAME.data     written to the run directory as the binary file NAME; each line is a
                struct format and its values ("<d 1.0 -2.5", ">f inf", "<h -32768"),
                "hex 00 ff ..." for raw bytes, or "# ..." for a comment; a count after
                the format ("<d*1000 0.5") repeats the values
  NAME.expected NAME must exist afterwards with exactly these bytes
  NAME.absent   NAME must not exist afterwards
  anything else is copied into the run directory as it is.
The program runs with argv[0] "specrow", so the usage line is the same everywhere.
"""

import difflib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

RESERVED = {"args", "stdout", "stderr", "status"}


def parse_number(text, integer):
    if integer:
        return int(text, 0)
    if text.lower().lstrip("+-").startswith("0x"):
        return float.fromhex(text)
    return float(text)


def data_bytes(text):
    out = bytearray()
    for line in text.splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        form, _, count = words[0].partition("*")
        repeat = int(count) if count else 1
        if form == "hex":
            chunk = bytes(int(w, 16) for w in words[1:])
        else:
            integer = form[-1] in "bBhHiIlLqQ"
            values = [parse_number(w, integer) for w in words[1:]]
            chunk = struct.pack(form[0] + str(len(values)) + form[1:], *values)
        out += chunk * repeat
    return bytes(out)


def show(data):
    return data.decode("utf-8", "backslashreplace").splitlines(keepends=True)


def compare(what, expected, actual, failures):
    if expected == actual:
        return
    diff = "".join(difflib.unified_diff(show(expected), show(actual), "expected", "actual"))
    failures.append(f"{what} differs:\n{diff or repr(expected) + ' != ' + repr(actual)}")


def check_written(run_dir, name, expected, failures):
    """The file `name` of the run folder must exist and hold exactly `expected`."""
    path = os.path.join(run_dir, name)
    if not os.path.isfile(path):
        failures.append(f"{name} was not written")
    else:
        compare(name, expected, open(path, "rb").read(), failures)


def report(results):
    """Prints a line per (name, failures) pair, the failures indented below it,
    and a summary; returns the exit status."""
    cases = failed = 0
    for name, failures in results:
        print(("FAIL " if failures else "ok   ") + name)
        for failure in failures:
            # Long enough for a diff of a few lines, short for rows of megabytes.
            print("    " + failure.replace("\n", "\n    ")[:4000])
        cases += 1
        failed += bool(failures)
    print(f"{cases - failed} of {cases} cases passed")
    if cases == 0:
        print("no case was run")
        return 1
    return 1 if failed else 0


def case_files(case_dir):
    """Every file below the case folder, as a path relative to it."""
    for root, _, names in os.walk(case_dir):
        for name in names:
            yield os.path.relpath(os.path.join(root, name), case_dir)


def run_case(specrow, case_dir):
    files = sorted(case_files(case_dir))
    read = lambda name: open(os.path.join(case_dir, name), "rb").read()
    failures = []
    with tempfile.TemporaryDirectory(prefix="specrow-case-") as run_dir:
        for name in files:
            if name in RESERVED or name.endswith((".expected", ".absent")):
                continue
            target = os.path.join(run_dir, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if name.endswith(".data"):
                with open(target[: -len(".data")], "wb") as f:
                    f.write(data_bytes(read(name).decode()))
            else:
                shutil.copy(os.path.join(case_dir, name), target)
        args = read("args").decode().splitlines() if "args" in files else ["sample.DSC"]
        result = subprocess.run(["specrow"] + args, executable=specrow, cwd=run_dir,
                                capture_output=True, timeout=60)
        compare("standard output", read("stdout") if "stdout" in files else b"", result.stdout,
                failures)
        compare("standard error", read("stderr") if "stderr" in files else b"", result.stderr,
                failures)
        status = int(read("status")) if "status" in files else 0
        if result.returncode != status:
            failures.append(f"exit status {result.returncode}, expected {status}")
        for name in files:
            if name.endswith(".expected"):
                check_written(run_dir, name[: -len(".expected")], read(name), failures)
            elif name.endswith(".absent") and os.path.lexists(
                    os.path.join(run_dir, name[: -len(".absent")])):
                failures.append(f"{name[: -len('.absent')]} exists")
    return failures


def main():
    specrow, cases_dir, *chosen = sys.argv[1:]
    names = chosen or sorted(os.listdir(cases_dir))
    return report((name, run_case(os.path.abspath(specrow), os.path.join(cases_dir, name)))
                  for name in names)


if __name__ == "__main__":
    sys.exit(main())
