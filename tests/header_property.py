#!/usr/bin/env python3
"""Checks that --header adds the title line and changes nothing else, on the end-to-end cases.

usage: header_property.py SPECROW CASES_DIR [--run-with=WORD ...]

Every case folder whose run names one spectrum (one argument, not an option) runs twice in
fresh temporary directories: as the case says, and with --header before that argument.
Both runs must write the same standard output and error, end with the same status and
leave the same files, except that a CSV with rows begins with one more line under
--header: a title line that reads as one CSV record (RFC 4180) with as many fields as
the CSV's first row; a CSV with rows that gains none fails. A CSV without rows stays
empty, and one the runs leave as the case laid it out stays so. The cases whose description has
YTYP IGD are left out, since --header reads their second axis file, and so are those
whose ESP or WinEPR parameter file (.par) lacks the second axis (XYLB, XYWI) that the
titles need, since --header refuses them. Fails when no case is run. A Windows binary
runs as end_to_end.py runs it; the cases that hold skip.windows are reported as skipped.
"""

import csv
import io
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import (RESERVED, WINDOWS, afresh, case_files, data_bytes,  # noqa: E402
                        program_and_rest, report, skip)

SECOND_AXIS_FILE = re.compile(rb"(?m)^[ \t]*YTYP[ \t]IGD")
PAR_LINE = re.compile(rb"^[ \t]*([^ \t*][^ \t]*)[ \t]*(.*?)[ \t]*$")


def lacks_second_axis(par_text):
    values = {}
    for line in re.split(rb"[\r\n]", par_text):
        if match := PAR_LINE.match(line):
            values[match.group(1)] = match.group(2)
    flags = values.get(b"JSS", b"0")
    two_dimensional = flags.isdigit() and int(flags) & 4096
    return two_dimensional and not (b"XYLB" in values and b"XYWI" in values)


def prepare(case_dir, run_dir):
    for name in case_files(case_dir):
        if name in RESERVED or name.endswith((".expected", ".absent", WINDOWS)):
            continue
        content = open(os.path.join(case_dir, name), "rb").read()
        if name.endswith(".data"):
            content, name = data_bytes(content.decode()), name[: -len(".data")]
        target = os.path.join(run_dir, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)


def run(program, case_dir, args):
    """Standard output, error, status and every file left, by path."""
    with tempfile.TemporaryDirectory(prefix="specrow-header-") as run_dir:
        prepare(case_dir, run_dir)
        result = program.run(args, afresh(run_dir, lambda again: prepare(case_dir, again)),
                             cwd=run_dir, capture_output=True, timeout=60)
        return result.stdout, result.stderr, result.returncode, files_below(run_dir)


def files_below(folder):
    """Every file below `folder` and its content, by relative path."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = open(path, "rb").read()
    return files


def fields(record):
    rows = list(csv.reader(io.StringIO(record.decode("latin-1"), newline="")))
    return len(rows[0]) if len(rows) == 1 else None


def check_case(program, case_dir):
    args_path = os.path.join(case_dir, "args")
    args = open(args_path).read().splitlines() if os.path.exists(args_path) else ["sample.DSC"]
    plain = run(program, case_dir, args)
    titled = run(program, case_dir, ["--header"] + args)
    with tempfile.TemporaryDirectory(prefix="specrow-header-") as layout_dir:
        prepare(case_dir, layout_dir)
        laid_out = files_below(layout_dir)
    failures = []
    for what, a, b in zip(("standard output", "standard error", "exit status"), plain, titled):
        if a != b:
            failures.append(f"{what} differs: {a!r} without --header, {b!r} with it")
    without, with_titles = plain[3], titled[3]
    if sorted(without) != sorted(with_titles):
        failures.append(f"files left: {sorted(without)} without --header, {sorted(with_titles)}")
    for name in sorted(set(without) & set(with_titles)):
        a, b = without[name], with_titles[name]
        if a == b:
            # Only a CSV that the runs left as the case laid it out, or that
            # holds no row, may stay the same.
            if name.endswith(".csv") and a and a != laid_out.get(name):
                failures.append(f"{name} gained no title line under --header: {a[:200]!r}")
            continue
        title = b[: len(b) - len(a)]
        if not name.endswith(".csv") or not a or not b.endswith(a) or not title.endswith(b"\n"):
            failures.append(f"{name} differs beyond a title line: {a[:200]!r} / {b[:200]!r}")
        elif fields(title) != fields(a.split(b"\n", 1)[0] + b"\n"):
            failures.append(f"{name}: the title line {title[:200]!r} has not one field per column")
    return failures


def main():
    program, (cases_dir,) = program_and_rest(sys.argv[1:])
    chosen = []
    for name in sorted(os.listdir(cases_dir)):
        case_dir = os.path.join(cases_dir, name)
        args_path = os.path.join(case_dir, "args")
        args = open(args_path).read().splitlines() if os.path.exists(args_path) else ["sample.DSC"]
        descriptions = [open(os.path.join(case_dir, f), "rb").read()
                        for f in case_files(case_dir) if f.lower().endswith(".dsc")]
        # An option alone ("/?" is one on Windows) names no spectrum.
        parameters = [open(os.path.join(case_dir, f), "rb").read()
                      for f in case_files(case_dir) if f.lower().endswith(".par")]
        if len(args) != 1 or args[0].startswith("-") or (program.windows and args[0] == "/?") or any(
                SECOND_AXIS_FILE.search(text) for text in descriptions) or any(
                lacks_second_axis(text) for text in parameters):
            continue
        chosen.append(name)
    if not chosen:
        print("no case names one spectrum")
        return 1

    def check(name):
        case_dir = os.path.join(cases_dir, name)
        skip_path = os.path.join(case_dir, "skip" + WINDOWS)
        if program.windows and os.path.exists(skip_path):
            return skip(open(skip_path).read().splitlines()[0])
        return check_case(program, case_dir)
    return report(((name, check(name)) for name in chosen), program)


if __name__ == "__main__":
    sys.exit(main())
