#!/usr/bin/env bash
# Times one run of specrow on many small spectra against the ways to convert
# them one process at a time, and against a floor, and prints a Markdown table
# of medians, spreads and ratios.
#
# usage: [SPECTRA=2000] [POINTS=1024] [BUILD_DIR=build-bench] bench/many.sh [ROUNDS]
#
# The set: SPECTRA one-dimensional sweeps of POINTS points each, written by
# specrow_make_set. The commands, each on the whole set:
# - specrow NAME ...: one run, every name given at once;
# - xargs -P CPUS -n 1 specrow: one process per spectrum, CPUS at a time;
# - cp (the floor): one cp of the finished CSVs into a new folder, the same
#   bytes into as many new files.
# Every command writes new files: the CSVs (or the copies) are removed before
# each timed run, since replacing a file that holds data costs the file system
# more than creating one. Before anything is timed, the CSVs of the one run are
# checked to be byte-identical to those of one process per spectrum. hyperfine
# runs the commands in turn, ROUNDS times each (default 10).
# Needs cmake, a C++ compiler, hyperfine, python3, nproc, xargs.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${1:-10}
spectra=${SPECTRA:-2000}
points=${POINTS:-1024}
cpus=$(nproc)

for tool in hyperfine python3 cmake xargs cmp; do
    if ! command -v "$tool" >/dev/null; then
        echo "many.sh: $tool is missing (on Debian: apt-get install hyperfine python3 cmake)" >&2
        exit 1
    fi
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPECROW_BENCH=ON \
    -DSPECROW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target specrow specrow_make_set >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/specrow-many.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/set" "$work/single" "$work/copies"
for ((i = 0; i < spectra; i++)); do
    "$build/bench/specrow_make_set" "$work/set/s$i" "$points" 0 little
done
cd "$work/set"
names=$(printf "%s " *.DSC)

# The same CSVs either way.
"$build/specrow" $names >/dev/null 2>&1
mv -- *.csv ../single/
printf '%s\n' $names | xargs -P "$cpus" -n 1 "$build/specrow" >/dev/null 2>&1
for csv in ../single/*.csv; do
    cmp -s "$csv" "$(basename "$csv")" || { echo "many.sh: $csv differs" >&2; exit 1; }
done

# Interleaved rounds: every round times each command once, in turn, the order
# reversed every other round, so that a drift in the machine's speed touches
# them all alike.
commands=("$build/specrow $names >/dev/null 2>&1"
          "printf '%s\n' $names | xargs -P $cpus -n 1 $build/specrow >/dev/null 2>&1"
          "cp -- ../single/*.csv ../copies/")
prepares=('rm -f -- *.csv' 'rm -f -- *.csv' 'rm -rf ../copies && mkdir ../copies')
for ((round = 0; round < rounds; round++)); do
    order=(0 1 2)
    ((round % 2)) && order=(2 1 0)
    for c in "${order[@]}"; do
        hyperfine --style none --runs 1 --prepare "${prepares[c]}" \
            --export-json "$work/time-$c-$round.json" "${commands[c]}" >/dev/null
    done
done

python3 - "$work" "$rounds" "$spectra" "$points" "$cpus" <<'PY'
import json, statistics, sys
work, rounds, spectra, points, cpus = sys.argv[1], int(sys.argv[2]), *sys.argv[3:]
names = ["specrow, one run", f"xargs -P {cpus} -n 1 specrow", "cp of the CSVs (floor)"]
times = [[json.load(open(f"{work}/time-{c}-{r}.json"))["results"][0]["mean"]
          for r in range(rounds)] for c in range(3)]
xargs, floor = statistics.median(times[1]), statistics.median(times[2])
print(f"{spectra} sweeps of {points} points, {cpus} CPUs; medians of {rounds} interleaved rounds\n")
print("| command | median s | min-max s | / xargs | / cp floor |")
print("|---|---|---|---|---|")
for name, t in zip(names, times):
    m = statistics.median(t)
    print(f"| {name} | {m:.3f} | {min(t):.3f}-{max(t):.3f} | {m / xargs:.2f} | {m / floor:.2f} |")
PY
