#!/usr/bin/env bash
# Times whole runs of specrow against the two plain converters (snprintf and
# std::to_chars) on synthetic spectra, and prints one table row per data set:
# median wall time of each program, specrow's speed-up over each baseline, the
# data file's size and each program's peak resident memory.
#
# usage: bench/run.sh [ROUNDS]
#
# Builds the programs (Release) in $BUILD_DIR (default build-bench/ in the
# repository), writes the data sets into a fresh temporary directory under
# $TMPDIR (default /tmp) that is removed at the end, and checks that the three
# programs write byte-identical CSV before anything is timed. Then hyperfine
# runs the three programs in turn, ROUNDS times (default 5), so that a drift in
# the machine's speed touches all three alike; the medians are over all rounds.
# Peak memory is /usr/bin/time's maximum resident set size of the checking run.
# Needs cmake, a C++ compiler, Google Benchmark, hyperfine, GNU time, python3.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${1:-5}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPECROW_BENCH=ON \
    -DSPECROW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/specrow-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

programs=(
    "$build/specrow"
    "$build/bench/specrow_baseline_snprintf"
    "$build/bench/specrow_baseline_to_chars"
)

# name, XPTS, YPTS, byte order, runs per round, label
sets=(
    "sweep 4096 0 little 20 field sweep, 4096 points"
    "line 4194304 0 big 1 1D, 4194304 points, big-endian"
    "plane 4096 1024 little 1 2D, 4096 x 1024"
    "plane4 4096 4096 little 1 2D, 4096 x 4096"
)

for set in "${sets[@]}"; do
    read -r name xpts ypts order runs label <<<"$set"
    dir=$scratch/$name
    mkdir -p "$dir"
    "$build/bench/specrow_make_set" "$dir/$name" "$xpts" "$ypts" "$order"
    stat -c %s "$dir/$name.DTA" >"$dir/data-bytes"
    echo "$label" >"$dir/label"

    # The checking run: every program's CSV and peak memory.
    for i in "${!programs[@]}"; do
        (cd "$dir" && /usr/bin/time -f %M -o "$dir/rss.$i" "${programs[$i]}" "$name.DSC" >/dev/null 2>&1)
        mv "$dir/$name.csv" "$dir/out.$i.csv"
    done
    for i in 1 2; do
        if ! cmp "$dir/out.0.csv" "$dir/out.$i.csv"; then
            echo "run.sh: ${programs[$i]##*/} writes another CSV than specrow for $label" >&2
            exit 1
        fi
    done
    rm -f "$dir"/out.*.csv

    commands=()
    for program in "${programs[@]}"; do
        commands+=("$program $dir/$name.DSC")
    done
    for ((round = 1; round <= rounds; ++round)); do
        echo "$label: round $round of $rounds" >&2
        hyperfine -N --style none --runs "$runs" --prepare "rm -f $dir/$name.csv" \
            --export-json "$dir/round.$round.json" "${commands[@]}" >/dev/null
    done
    rm -f "$dir/$name.csv"
done

python3 - "$scratch" "${sets[@]}" <<'EOF'
import json
import os
import statistics
import sys

scratch = sys.argv[1]
names = [s.split()[0] for s in sys.argv[2:]]
MiB = 1024 * 1024

print("| data set | data file | runs | specrow | snprintf baseline | to_chars baseline "
      "| speed-up vs snprintf | speed-up vs to_chars | peak RSS specrow | peak RSS snprintf "
      "| peak RSS to_chars |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
medians = {}
for name in names:
    d = os.path.join(scratch, name)
    times = [[], [], []]
    for f in sorted(os.listdir(d)):
        if f.startswith("round."):
            results = json.load(open(os.path.join(d, f)))["results"]
            for i, r in enumerate(results):
                times[i].extend(r["times"])
    m = [statistics.median(t) for t in times]
    medians[name] = m
    rss = [int(open(os.path.join(d, f"rss.{i}")).read().split()[-1]) * 1024 for i in range(3)]
    data = int(open(os.path.join(d, "data-bytes")).read())
    label = open(os.path.join(d, "label")).read().strip()

    def ms(s):
        return f"{s * 1000:.1f} ms" if s < 1 else f"{s:.2f} s"

    print(f"| {label} | {data / MiB:.2f} MiB | {len(times[0])} | {ms(m[0])} | {ms(m[1])} | {ms(m[2])} "
          f"| {m[1] / m[0]:.1f}x | {m[2] / m[0]:.1f}x "
          + " ".join(f"| {r / MiB:.1f} MiB" for r in rss) + " |")
print()
if "plane" in medians and "plane4" in medians:
    print(f"specrow, 4096 x 4096 against 4096 x 1024: "
          f"{medians['plane4'][0] / medians['plane'][0]:.2f} times the time")
EOF
