#!/usr/bin/env python3
"""Checks that the README shows what specrow really writes for the examples.

usage: readme_example.py SPECROW README EXAMPLES_DIR [--run-with=WORD ...]

Every fenced block of the README whose last line runs
    ./build/specrow [OPTION ...] examples/NAME.DSC && head -n N examples/NAME.csv
(or examples/NAME.par, an ESP or WinEPR pair)
must be followed by a block holding exactly what that prints: the tool's messages
and verdict, then the first N lines of the CSV. The run happens on a copy of the
examples, so the source tree is not written. The first-screen example (sample) must
be among them, and the files the README links to must exist. A Windows binary
runs as end_to_end.py runs it.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import program_and_rest  # noqa: E402

COMMAND = re.compile(r"\./build/specrow ((?:--[\w-]+ )*)examples/([\w.-]+)\.(DSC|par)"
                     r" && head -n (\d+) examples/\2\.csv$")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def fenced_blocks(text):
    blocks, current = [], None
    for line in text.splitlines(keepends=True):
        if line.startswith("```"):
            if current is None:
                current = []
            else:
                blocks.append("".join(current))
                current = None
        elif current is not None:
            current.append(line)
    return blocks


def run_example(program, examples, options, name, suffix, lines):
    with tempfile.TemporaryDirectory(prefix="specrow-readme-") as run_dir:
        shutil.copytree(examples, os.path.join(run_dir, "examples"))
        # One stream, as a terminal shows it: the tool flushes standard output
        # before it writes to standard error.
        result = program.run([*options, f"examples/{name}.{suffix}"], cwd=run_dir,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if result.returncode != 0:
            return None, f"exit status {result.returncode}"
        with open(os.path.join(run_dir, "examples", name + ".csv"), "rb") as f:
            head = b"".join(f.readlines()[:lines])
        return (result.stdout + head).decode(), None


def main():
    program, words = program_and_rest(sys.argv[1:])
    readme, examples = (os.path.abspath(p) for p in words[:2])
    text = open(readme, encoding="utf-8").read()
    failures, checked = [], []

    blocks = fenced_blocks(text)
    for i, block in enumerate(blocks):
        last = block.rstrip("\n").splitlines()[-1] if block.strip() else ""
        match = COMMAND.search(last)
        if not match:
            continue
        options, name, suffix = match.group(1).split(), match.group(2), match.group(3)
        lines = int(match.group(4))
        checked.append(name)
        if i + 1 == len(blocks):
            failures.append(f"{name}: no output block after the command")
            continue
        actual, error = run_example(program, examples, options, name, suffix, lines)
        if error:
            failures.append(f"{name}: {error}")
        elif actual != blocks[i + 1]:
            diff = difflib.unified_diff(blocks[i + 1].splitlines(keepends=True),
                                        actual.splitlines(keepends=True), "README", "specrow")
            failures.append(f"{name}: the README's output differs:\n" + "".join(diff))
    if "sample" not in checked:
        failures.append("the README shows no output of examples/sample.DSC")

    for target in LINK.findall(text):
        if "://" not in target and not os.path.exists(
                os.path.join(os.path.dirname(readme), target)):
            failures.append(f"the README links to {target}, which does not exist")

    for failure in failures:
        print("FAIL " + failure)
    print(f"README examples checked: {', '.join(checked) or 'none'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
