#!/usr/bin/env bash
# Speed of the file inspection commands on a 64 MiB file, each measured side
# by side with a standard tool doing comparable work, output to a pipe:
#
#   N (CRC)        against  sum -r FILE
#   V (viewer)     against  tr -d dropping the bytes that V drops
#   H (hex dump)   against  xxd FILE
#
# Every output, quelm's and the tools', goes through a pipe into the same
# reader (bench/inspect_drive.cpp, which for quelm also types the keys).
# Prints each time (best of $RUNS) and the ratio quelm / tool.  The targets:
# N no slower than sum -r (ratio <= 1), V no slower than twice tr -d
# (ratio <= 2), H faster than xxd (ratio < 1).
#
# Usage: bench/inspect.sh [SIZE_MIB]   (default 64)
# Environment: QUELM_BENCH_BUILD (release build directory, default
# build-bench beside the sources), RUNS (default 5).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELM_BENCH_BUILD:-$src/build-bench}
size_mib=${1:-64}
runs=${RUNS:-5}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target quelm >/dev/null
quelm=$build/quelm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/drive
mkdir "$drive"
"${CXX:-c++}" -O2 -o "$work/inspect_drive" "$src/bench/inspect_drive.cpp"

# Random bytes: every byte value, lines of every length.  A text file of
# the same size (the sources, repeated) is what V is mostly used on.
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$drive/RANDOM.BIN"
text=$work/text
: >"$text"
while [ "$(stat -c %s "$text")" -lt $((size_mib * 1024 * 1024)) ]; do
    cat "$src"/*/*.cpp "$src"/*/*.h >>"$text"
done
mkdir "$work/textdrive"
head -c $((size_mib * 1024 * 1024)) "$text" >"$work/textdrive/TEXT.TXT"
rm "$text"

now() { date +%s.%N; }

# Best time of $runs for a shell command line.
best_of() {
    local best=""
    for _ in $(seq "$runs"); do
        local start end t
        start=$(now)
        bash -c "$1" >/dev/null
        end=$(now)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}

# Best time of $runs for quelm on drive DIR with one command key, timed the
# same way as the tools; the driver types the key at the first prompt and X
# at the next.
quelm_best() {
    local dir=$1 key=$2
    shift 2
    best_of "cd '$dir' && QUELM_DRIVES='C=$dir' QUELM_PRINTER=/dev/null \
        '$work/inspect_drive' '$key' x -- '$quelm' $*"
}

report() {
    local what=$1 ours=$2 theirs=$3 tool=$4 target=$5
    awk -v w="$what" -v o="$ours" -v t="$theirs" -v tool="$tool" -v target="$target" \
        'BEGIN { printf "%-22s quelm %7.3f s   %-10s %7.3f s   ratio %5.2f   (target %s)\n",
                 w, o, tool, t, o / t, target }'
}

# The bytes V drops once bit 7 is cleared: control codes other than TAB
# and the line ends, DEL, and (without the printer) the form feed; with -z
# ctrl/Z too.  A CR LF pair also loses a byte in V's output, which tr keeps.
drops='\000-\010\013-\014\017-\037\177-\210\213-\214\217-\237\377'

r=$drive/RANDOM.BIN
t=$work/textdrive/TEXT.TXT
echo "inspect benchmark: ${size_mib} MiB, best of $runs, output to a pipe"
report "N  CRC (random)" "$(quelm_best "$drive" n)" \
    "$(best_of "sum -r '$r' | '$work/inspect_drive' --drain")" "sum -r" "<= 1"
report "V  viewer (random, -z)" "$(quelm_best "$drive" v -z)" \
    "$(best_of "tr -d '$drops' < '$r' | '$work/inspect_drive' --drain")" "tr -d" "<= 2"
report "V  viewer (text)" "$(quelm_best "$work/textdrive" v)" \
    "$(best_of "tr -d '$drops' < '$t' | '$work/inspect_drive' --drain")" "tr -d" "<= 2"
if command -v xxd >/dev/null; then
    report "H  hex dump (random)" "$(quelm_best "$drive" h)" \
        "$(best_of "xxd '$r' | '$work/inspect_drive' --drain")" "xxd" "< 1"
else
    echo "H  hex dump: xxd is not installed, no comparison"
fi
