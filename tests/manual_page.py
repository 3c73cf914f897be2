#!/usr/bin/env python3
"""Checks the manual page: groff formats it without a single warning, and its
header carries the version the build has.

usage: manual_page.py PAGE VERSION
Exits 77 (skipped) when groff is not installed.
"""

import re
import shutil
import subprocess
import sys


def main():
    page, version = sys.argv[1:3]
    if shutil.which("groff") is None:
        print("groff is not installed (Debian: groff-base); skipped")
        return 77
    failures = []
    result = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, timeout=60)
    if result.returncode != 0 or result.stdout or result.stderr:
        failures.append(f"groff -man -ww -z {page} (status {result.returncode}) printed:\n"
                        + (result.stdout + result.stderr).decode(errors="replace"))
    header = re.search(r'^\.TH\s.*"specrow ([^"]*)"', open(page, encoding="utf-8").read(), re.M)
    if header is None or header.group(1) != version:
        found = header.group(1) if header else "no .TH line naming specrow"
        failures.append(f"the page's .TH gives version {found}, the build {version}")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
