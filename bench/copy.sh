#!/usr/bin/env bash
# The copy benchmark: QUELM's C and C:V on one large file against
# cp --preserve=timestamps, and against cp, sync -d and sum -r of both files,
# side by side in one run.  Builds a release binary in its own directory.
#   bench/copy.sh                          256 MiB, 5 runs (needs 600 MB in /tmp)
#   BENCH_COPY_MIB=32 BENCH_RUNS=3 bench/copy.sh
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in cmake python3 cp dd sync sum; do
  command -v "$tool" >/dev/null || { echo "bench/copy.sh: $tool is needed" >&2; exit 1; }
done

build=${BENCH_BUILD:-build-bench-copy}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target quelm >/dev/null
exec python3 bench/copy.py --binary "$build/quelm"
