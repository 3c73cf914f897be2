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
# runs the three programs in turn on every data set, ROUNDS times (default 10),
# so that a drift in the machine's speed touches all programs and data sets
# alike; the medians are over all rounds.
# Peak memory is /usr/bin/time's maximum resident set size of the checking run.
# Needs cmake, a C++ compiler, Google Benchmark, hyperfine, GNU time, python3.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${1:-10}

for tool in hyperfine /usr/bin/time python3 cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "run.sh: $tool is missing (on Debian: apt-get install hyperfine time python3 cmake libbenchmark-dev)" >&2
        exit 1
    fi
done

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
done

# Every round times every data set, so that the rounds, not the data sets,
# see the machine's drift; before each run the previous CSV is removed and the
# disk cache written back, so that no run pays for another's output.
for ((round = 1; round <= rounds; ++round)); do
    for set in "${sets[@]}"; do
        read -r name xpts ypts order runs label <<<"$set"
        dir=$scratch/$name
        echo "round $round of $rounds: $label" >&2
        commands=()
        for program in "${programs[@]}"; do
            commands+=("$program $dir/$name.DSC")
        done
        if ! hyperfine -N --style none --runs "$runs" --prepare "sh -c 'rm -f $dir/$name.csv && sync'" \
            --export-json "$dir/round.$round.json" "${commands[@]}" >/dev/null 2>"$scratch/hyperfine.log"; then
            cat "$scratch/hyperfine.log" >&2
            exit 1
        fi
    done
done

python3 - "$scratch" "${sets[@]}" <<'EOF'
import json
import os
import statistics
import sys

scratch = sys.argv[1]
names = [s.split()[0] for s in sys.argv[2:]]
MiB = 1024 * 1024


def duration(s):
    return f"{s * 1000:.1f} ms" if s < 1 else f"{s:.2f} s"


def spread(times):
    return f"{duration(statistics.median(times))} ({duration(min(times))} to {duration(max(times))})"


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
            with open(os.path.join(d, f)) as round_file:
                for i, result in enumerate(json.load(round_file)["results"]):
                    times[i].extend(result["times"])
    m = [statistics.median(t) for t in times]
    medians[name] = m
    rss = []
    for i in range(3):
        with open(os.path.join(d, f"rss.{i}")) as rss_file:
            rss.append(int(rss_file.read().split()[-1]) * 1024)
    with open(os.path.join(d, "data-bytes")) as f:
        data = int(f.read())
    with open(os.path.join(d, "label")) as f:
        label = f.read().strip()
    print(f"| {label} | {data / MiB:.2f} MiB | {len(times[0])} | "
          + " | ".join(spread(t) for t in times)
          + f" | {m[1] / m[0]:.1f}x | {m[2] / m[0]:.1f}x | "
          + " | ".join(f"{r / MiB:.1f} MiB" for r in rss) + " |")
print()
print("Times: median (fastest to slowest run) of whole-process wall time.")
if "plane" in medians and "plane4" in medians:
    print(f"specrow on 4096 x 4096 takes {medians['plane4'][0] / medians['plane'][0]:.2f} times "
          "as long as on 4096 x 1024.")
EOF
