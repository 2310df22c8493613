#!/usr/bin/env bash
# Builds the benchmarks in an optimized build of their own and runs each one,
# then prints one table of their figures. Benchmarks print figures; nothing
# here fails on a time. Each program's full output stays in build/bench/out/.
#
#   bash scripts/bench.sh [benchmark...]   (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

all=(write_buffer file_read write_disc playlist_prepare realtime_write)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")

build=build/bench
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target "${names[@]/#/bench_}" >/dev/null

mkdir -p "$build/out"
for name in "${names[@]}"; do
  echo "== bench_$name" >&2
  "$build/bench/bench_$name" | tee "$build/out/$name.txt" >&2 || echo "bench_$name failed" >&2
done

# Every benchmark marks its figures with lines "= name | figure | value | goal".
echo
printf '%-17s %-68s %10s  %s\n' benchmark figure value goal
for name in "${names[@]}"; do
  grep '^= ' "$build/out/$name.txt" 2>/dev/null |
    awk -F' *[|] *' '{ sub(/^= /, "", $1); printf "%-17s %-68s %10s  %s\n", $1, $2, $3, $4 }'
done
