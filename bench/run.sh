#!/usr/bin/env bash
# Times whole runs of specrow on synthetic spectra against floors that no
# converter can go below, and optionally against an earlier specrow and the two
# plain converters, and prints a Markdown table: one row per data set with the
# median wall time and spread of each program, the ratios to the floors and to
# the earlier specrow, the data file's size and the peak resident memory.
#
# usage: [REFERENCE_COMMIT=COMMIT | REFERENCE=OLD_SPECROW] [BASELINES=1] [LARGE=1] bench/run.sh [ROUNDS]
#
#   REFERENCE_COMMIT  an earlier commit of this repository (e.g. 342b30b): its
#              sources are exported into a temporary folder and built there in
#              Release with the same compiler and flags as specrow, and that
#              binary is the reference. So a ratio against an earlier version
#              means the same on every machine.
#   REFERENCE  another specrow binary, timed in the same rounds; the table shows
#              specrow / reference for every data set and CPU limit.
#   BASELINES  1 also times the plain converters (snprintf and std::to_chars);
#              they take several times as long as everything else together.
#   LARGE      1 also converts a 2D set of 4096 x 32768 (1 GiB of data, a CSV of
#              about 1.2 GB) in every round, for its time and peak memory: the
#              data file is read a block at a time, so the peak stays far below
#              its size. It is also timed on one CPU, against cat copying its
#              CSV on that CPU. Needs 2.5 GB free in TMPDIR.
#   BUILD_DIR  where the programs are built (Release), default build-bench/.
#   TMPDIR     where the data sets are written, default /tmp; removed at the end.
#
# The floors:
# - cat: GNU cat copies the CSV that specrow wrote into a new file beside it,
#   the least that putting those bytes into a file costs, start-up included.
# - the empty program (bench/empty.cpp): the cost of starting and ending a
#   dynamically linked C++ program; it is the floor of the 4096-point sweep,
#   whose conversion itself is small.
# The 4096 x 4096 set is also timed under `taskset -c` with one CPU and with two
# (the first of the CPUs this script may use), for specrow and the reference.
# It is also timed with --metadata, against the floor of its SHA-256 alone:
# bench/digest.cpp hashes the data file as specrow does, converting nothing.
# The 4096 x 1024 set is also timed with --exact (on all CPUs and on one, with
# cat copying the --exact CSV as its floor), with --metadata, and in the
# default layout on one CPU, for specrow and the reference: with
# REFERENCE_COMMIT set to a commit whose --exact used std::to_chars, the rows
# put the two side by side.
#
# Before anything is timed every program's CSV is checked to be byte-identical
# to specrow's. Then every round times every data set, all of its programs in
# turn (their order reversed every other round), so that a drift in the
# machine's speed touches all programs and data sets alike; the medians are
# over all rounds (ROUNDS, default 10). Peak memory is /usr/bin/time's maximum
# resident set size of the checking run.
# Needs cmake, a C++ compiler, Google Benchmark, hyperfine, GNU time, taskset,
# python3, and git for REFERENCE_COMMIT.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${1:-10}
reference=${REFERENCE:-}
reference_commit=${REFERENCE_COMMIT:-}
baselines=${BASELINES:-0}
large=${LARGE:-0}

for tool in hyperfine /usr/bin/time taskset cat python3 cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "run.sh: $tool is missing (on Debian: apt-get install hyperfine time util-linux python3 cmake libbenchmark-dev)" >&2
        exit 1
    fi
done
if [[ -n $reference && -n $reference_commit ]]; then
    echo "run.sh: give REFERENCE or REFERENCE_COMMIT, not both" >&2
    exit 1
fi
if [[ -n $reference_commit ]]; then
    if ! reference_commit=$(git -C "$repo" rev-parse --verify --quiet "$reference_commit^{commit}"); then
        echo "run.sh: REFERENCE_COMMIT=${REFERENCE_COMMIT} is no commit of $repo" >&2
        exit 1
    fi
fi
if [[ -n $reference ]]; then
    if [[ ! -x $reference ]]; then
        echo "run.sh: REFERENCE=$reference is not an executable file" >&2
        exit 1
    fi
    reference=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")
fi

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPECROW_BENCH=ON \
    -DSPECROW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/specrow-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The reference commit, built like specrow: the compiler and flags come from
# specrow's build, and only the tool itself is built.
reference_note=""
if [[ -n $reference_commit ]]; then
    cache_value() {
        sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
    }
    mkdir "$scratch/reference-source"
    git -C "$repo" archive "$reference_commit" | tar -x -C "$scratch/reference-source"
    if ! { cmake -S "$scratch/reference-source" -B "$scratch/reference-build" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_CXX_COMPILER="$(cache_value CMAKE_CXX_COMPILER)" \
               -DCMAKE_CXX_FLAGS="$(cache_value CMAKE_CXX_FLAGS)" \
               -DCMAKE_CXX_FLAGS_RELEASE="$(cache_value CMAKE_CXX_FLAGS_RELEASE)" \
               -DSPECROW_BUILD_TESTS=OFF &&
           cmake --build "$scratch/reference-build" --target specrow -j "$(nproc)"; } >"$scratch/reference.log" 2>&1; then
        cat "$scratch/reference.log" >&2
        echo "run.sh: the reference commit $reference_commit does not build" >&2
        exit 1
    fi
    reference=$scratch/reference-build/specrow
    reference_note="reference: commit ${reference_commit:0:12}, built here in Release with $(cache_value CMAKE_CXX_COMPILER) and the flags of specrow's build"
elif [[ -n $reference ]]; then
    reference_note="reference: $reference"
fi

# The converters, as name=binary; specrow comes first, and every other one
# must write the same CSV as specrow.
converters=("specrow=$build/specrow")
[[ -n $reference ]] && converters+=("reference=$reference")
if [[ $baselines == 1 ]]; then
    converters+=("snprintf=$build/bench/specrow_baseline_snprintf"
                 "to_chars=$build/bench/specrow_baseline_to_chars")
fi

# The CPU limits, as name=CPU list: the first CPU, and the first two, of those
# this script may run on (all of them, unless it runs under a limit itself).
read -r first_cpu first_two_cpus < <(python3 -c '
import os
cpus = sorted(os.sched_getaffinity(0))
print(cpus[0], ",".join(map(str, cpus[:2])))')
limits=("cpu1=$first_cpu")
[[ $first_two_cpus == *,* ]] && limits+=("cpu2=$first_two_cpus")

# name, XPTS, YPTS, byte order, runs per round, label
sets=(
    "sweep 4096 0 little 20 field sweep, 4096 points"
    "line 4194304 0 big 1 1D, 4194304 points, big-endian"
    "plane 4096 1024 little 1 2D, 4096 x 1024"
    "plane4 4096 4096 little 1 2D, 4096 x 4096"
)
limited_set=plane4
variants_set=plane
large_set=plane32
[[ $large == 1 ]] && sets+=("plane32 4096 32768 little 1 2D, 4096 x 32768")

for set in "${sets[@]}"; do
    read -r name xpts ypts order runs label <<<"$set"
    dir=$scratch/$name
    mkdir -p "$dir"
    "$build/bench/specrow_make_set" "$dir/$name" "$xpts" "$ypts" "$order"
    stat -c %s "$dir/$name.DTA" >"$dir/data-bytes"
    echo "$label" >"$dir/label"

    # The checking run: every converter's CSV and peak memory. specrow's CSV
    # stays, as what the cat floor copies.
    for converter in "${converters[@]}"; do
        key=${converter%%=*}
        (cd "$dir" && /usr/bin/time -f %M -o "$dir/rss.$key" "${converter#*=}" "$name.DSC" >/dev/null 2>&1)
        mv "$dir/$name.csv" "$dir/$name.$key.csv"
        if [[ $key != specrow ]]; then
            if ! cmp "$dir/$name.specrow.csv" "$dir/$name.$key.csv"; then
                echo "run.sh: $key (${converter#*=}) writes another CSV than specrow for $label" >&2
                exit 1
            fi
            rm "$dir/$name.$key.csv"
        fi
        # --exact and --metadata, by specrow and the reference: the same CSV.
        if [[ $name == "$variants_set" && ( $key == specrow || $key == reference ) ]]; then
            for option in exact metadata; do
                (cd "$dir" && "${converter#*=}" "--$option" "$name.DSC" >/dev/null 2>&1)
                mv "$dir/$name.csv" "$dir/$name.$key.$option.csv"
                if ! cmp "$dir/$name.specrow.$option.csv" "$dir/$name.$key.$option.csv"; then
                    echo "run.sh: $key (${converter#*=}) writes another CSV with --$option than specrow for $label" >&2
                    exit 1
                fi
            done
        fi
    done
done

# Runs hyperfine on data set $name in $dir, $runs runs of each command given as
# name=command, their standard output sent to $1 (null, or a file), and
# appends the results to $dir/times.json.
time_commands() {
    local output=$1 names=() commands=()
    shift
    for command in "$@"; do
        names+=(--command-name "${command%%=*}")
        commands+=("${command#*=}")
    done
    if ! hyperfine -N --style none --runs "$runs" --prepare "sh -c 'rm -f $dir/$name.csv $dir/$name.cat.csv && sync'" \
        --output "$output" --export-json "$scratch/last.json" "${names[@]}" "${commands[@]}" \
        >/dev/null 2>"$scratch/hyperfine.log"; then
        cat "$scratch/hyperfine.log" >&2
        exit 1
    fi
    python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["results"]))' \
        "$scratch/last.json" >>"$dir/times.json"
}

# Before each run the previous CSV and copy are removed and the disk cache
# written back, so that no run pays for another's output.
# The cat floor runs cat without a shell: hyperfine itself opens the new file,
# after the removal, as cat's standard output, so that only creating the empty
# file is left out of the time. Through `sh -c 'cat A > B'` the shell's start-up
# would be timed too, on the sweep about as long again as cat itself; cp loads
# four libraries more than cat (SELinux, ACLs) and takes a third longer there.
# GNU cat copies a file into a file with copy_file_range, inside the kernel: the
# bytes are copied once, as specrow's writes copy them.
for ((round = 1; round <= rounds; ++round)); do
    for set in "${sets[@]}"; do
        read -r name xpts ypts order runs label <<<"$set"
        dir=$scratch/$name
        echo "round $round of $rounds: $label" >&2
        commands=()
        for converter in "${converters[@]}"; do
            commands+=("${converter%%=*}=${converter#*=} $dir/$name.DSC")
        done
        if [[ $name == sweep ]]; then
            commands+=("empty=$build/bench/specrow_empty")
        fi
        if [[ $name == "$limited_set" ]]; then
            for limit in "${limits[@]}"; do
                for converter in "${converters[@]}"; do
                    key=${converter%%=*}
                    if [[ $key == specrow || $key == reference ]]; then
                        commands+=("$key@${limit%%=*}=taskset -c ${limit#*=} ${converter#*=} $dir/$name.DSC")
                    fi
                done
            done
            for converter in "${converters[@]}"; do
                key=${converter%%=*}
                if [[ $key == specrow || $key == reference ]]; then
                    commands+=("$key+metadata=${converter#*=} --metadata $dir/$name.DSC")
                fi
            done
            commands+=("digest=$build/bench/specrow_digest $dir/$name.DTA")
        fi
        if [[ $name == "$variants_set" ]]; then
            for converter in "${converters[@]}"; do
                key=${converter%%=*}
                if [[ $key == specrow || $key == reference ]]; then
                    binary=${converter#*=}
                    commands+=("$key+exact=$binary --exact $dir/$name.DSC"
                               "$key+exact@cpu1=taskset -c $first_cpu $binary --exact $dir/$name.DSC"
                               "$key@cpu1=taskset -c $first_cpu $binary $dir/$name.DSC"
                               "$key+metadata=$binary --metadata $dir/$name.DSC")
                fi
            done
        fi
        if [[ $name == "$large_set" ]]; then
            for converter in "${converters[@]}"; do
                key=${converter%%=*}
                if [[ $key == specrow || $key == reference ]]; then
                    commands+=("$key@cpu1=taskset -c $first_cpu ${converter#*=} $dir/$name.DSC")
                fi
            done
        fi
        cat_floor=("cat=cat $dir/$name.specrow.csv")
        if [[ $name == "$large_set" ]]; then
            cat_floor+=("cat@cpu1=taskset -c $first_cpu cat $dir/$name.specrow.csv")
        fi
        if [[ $name == "$variants_set" ]]; then
            cat_floor+=("cat+exact=cat $dir/$name.specrow.exact.csv"
                        "cat+exact@cpu1=taskset -c $first_cpu cat $dir/$name.specrow.exact.csv")
        fi
        if ((round % 2 == 1)); then
            time_commands null "${commands[@]}"
            time_commands "$dir/$name.cat.csv" "${cat_floor[@]}"
        else
            time_commands "$dir/$name.cat.csv" "${cat_floor[@]}"
            reversed=()
            for ((i = ${#commands[@]} - 1; i >= 0; --i)); do
                reversed+=("${commands[$i]}")
            done
            time_commands null "${reversed[@]}"
        fi
    done
done

sets_to_report=()
for set in "${sets[@]}"; do
    sets_to_report+=("${set%% *}")
done
python3 - "$scratch" "$limited_set" "${limits[*]}" "$reference_note" "$variants_set" "$first_cpu" \
    "$large_set" "${sets_to_report[@]}" <<'EOF'
import json
import os
import statistics
import sys

scratch, limited_set, limits, reference_note = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4]
variants_set, first_cpu, large_set = sys.argv[5], sys.argv[6], sys.argv[7]
names = sys.argv[8:]
MiB = 1024 * 1024


def duration(s):
    return f"{s * 1000:.1f} ms" if s < 1 else f"{s:.2f} s"


def spread(times):
    return f"{duration(statistics.median(times))} ({duration(min(times))} to {duration(max(times))})"


def read(d, f):
    with open(os.path.join(d, f)) as text:
        return text.read().strip()


# Every set's times by command name, over all rounds.
times, rss, data, label = {}, {}, {}, {}
for name in names:
    d = os.path.join(scratch, name)
    times[name] = {}
    with open(os.path.join(d, "times.json")) as lines:
        for line in lines:
            for result in json.loads(line):
                times[name].setdefault(result["command"], []).extend(result["times"])
    rss[name] = {f[4:]: int(read(d, f).split()[-1]) * 1024 for f in os.listdir(d) if f.startswith("rss.")}
    data[name] = int(read(d, "data-bytes"))
    label[name] = read(d, "label")

converters = [c for c in ("specrow", "reference", "snprintf", "to_chars") if c in times[names[0]]]
has_reference = "reference" in converters
has_baselines = "snprintf" in converters

header = ["data set", "data file", "runs", "specrow", "cat floor", "specrow / cat"]
if has_reference:
    header += ["reference", "specrow / reference"]
if has_baselines:
    header += ["snprintf baseline", "to_chars baseline", "speed-up vs snprintf", "speed-up vs to_chars"]
header += [f"peak RSS {c}" for c in converters]
print("| " + " | ".join(header) + " |")
print("|---|" + "---:|" * (len(header) - 1))


def median(name, command):
    return statistics.median(times[name][command])


def row(name, row_label, suffix="", floor=None):
    t = times[name]
    cells = [row_label, f"{data[name] / MiB:.2f} MiB", str(len(t["specrow" + suffix])), spread(t["specrow" + suffix])]
    if not suffix:
        floor = "cat"
    if floor:
        cells += [spread(t[floor]), f"{median(name, 'specrow' + suffix) / median(name, floor):.2f}x"]
    else:
        cells += ["", ""]
    if has_reference:
        cells += [spread(t["reference" + suffix]),
                  f"{median(name, 'specrow' + suffix) / median(name, 'reference' + suffix):.2f}x"]
    if has_baselines:
        if suffix:
            cells += ["", "", "", ""]
        else:
            cells += [spread(t["snprintf"]), spread(t["to_chars"]),
                      f"{median(name, 'snprintf') / median(name, 'specrow'):.1f}x",
                      f"{median(name, 'to_chars') / median(name, 'specrow'):.1f}x"]
    cells += ["" if suffix else f"{rss[name][c] / MiB:.1f} MiB" for c in converters]
    print("| " + " | ".join(cells) + " |")


for name in names:
    row(name, label[name])
    if name == limited_set:
        for limit in limits:
            key, cpus = limit.split("=")
            row(name, f"{label[name]}, `taskset -c {cpus}`", "@" + key)
        row(name, f"{label[name]}, --metadata (floor: its SHA-256 alone)", "+metadata", "digest")
    if name == variants_set:
        one = f"`taskset -c {first_cpu}`"
        row(name, f"{label[name]}, --exact", "+exact", "cat+exact")
        row(name, f"{label[name]}, --exact, {one}", "+exact@cpu1", "cat+exact@cpu1")
        row(name, f"{label[name]}, {one}", "@cpu1")
        row(name, f"{label[name]}, --metadata", "+metadata")
    if name == large_set:
        row(name, f"{label[name]}, `taskset -c {first_cpu}`", "@cpu1", "cat@cpu1")
print()
print("Times: median (fastest to slowest run) of whole-process wall time, start-up included. "
      "cat floor: `cat` copying specrow's CSV into a new file.")
if reference_note:
    print(f"The {reference_note}.")
if "sweep" in names:
    print(f"The empty C++ program (bench/empty.cpp) takes {spread(times['sweep']['empty'])}; "
          f"specrow on the field sweep takes {median('sweep', 'specrow') / median('sweep', 'empty'):.2f} "
          "times as long.")
for name in ("plane4", "plane32"):
    if name in names:
        print(f"specrow's peak memory on {label[name]}: {rss[name]['specrow'] / MiB:.1f} MiB, "
              f"for a data file of {data[name] / MiB:.0f} MiB.")
if variants_set in names:
    v = variants_set
    print(f"On {label[v]}: --exact takes {median(v, 'specrow+exact') / median(v, 'specrow'):.2f} times the "
          f"wall time of the default layout on all CPUs and {median(v, 'specrow+exact@cpu1') / median(v, 'specrow@cpu1'):.2f} "
          f"times on one CPU (cat copying its CSV on one CPU: {spread(times[v]['cat+exact@cpu1'])}); "
          f"--metadata {median(v, 'specrow+metadata') / median(v, 'specrow'):.2f} times the run without it.")
    if has_reference:
        print(f"The reference there: --exact {median(v, 'reference+exact') / median(v, 'reference'):.2f} times its default "
              f"layout on all CPUs, {median(v, 'reference+exact@cpu1') / median(v, 'reference@cpu1'):.2f} times on one CPU.")
if limited_set in names:
    v = limited_set
    print(f"On {label[v]}: --metadata takes {median(v, 'specrow+metadata') / median(v, 'specrow'):.2f} times the "
          f"run without it; the SHA-256 of its data alone (bench/digest.cpp) {spread(times[v]['digest'])}, "
          f"{median(v, 'digest') / median(v, 'specrow'):.2f} times the run without it.")
if "plane" in names and "plane4" in names:
    print(f"specrow on 4096 x 4096 takes {median('plane4', 'specrow') / median('plane', 'specrow'):.2f} "
          "times as long as on 4096 x 1024.")
EOF
