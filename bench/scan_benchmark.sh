#!/bin/sh
# The scan benchmark: idscout-scan identifying a whole folder in one run, side
# by side with a shell loop starting idscout once per file over the same files,
# and with a loop of the floor program (bench/floor, the least work that
# identification cannot avoid) when it is built. Two folders: 1,000 generated
# small files (bench/make_scan_tree), and the shipped examples copied 500 times
# each. The commands run in turn, A B A B ..., RUNS times each after one
# warm-up; each run's wall time is printed, then the median per command and the
# median of the pairwise ratios (loop time / idscout-scan time).
# Usage: bench/scan_benchmark.sh [build-folder] [runs] [jobs]
#   build-folder: configured with -DIDSCOUT_BENCHMARKS=ON (default build-bench)
#   jobs: idscout-scan's -j (default: the number of processors)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-5}
jobs=${3:-$(nproc)}
cmake --build "$build" --target idscout idscout-scan make_scan_tree >/dev/null
floor=""
if cmake --build "$build" --target floor >/dev/null 2>&1 && [ -x "$build/floor" ]; then floor="$build/floor"; fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/make_scan_tree" "$scratch/generated" 1000
mkdir "$scratch/examples"
i=0
while [ $i -lt 500 ]; do
  n=$(printf %03d $i)
  cp examples/example.1cd "$scratch/examples/$n-example.1cd"
  cp examples/example.cf "$scratch/examples/$n-example.cf"
  i=$((i + 1))
done

now() { date +%s.%N; }
# Runs "$@" once, its output thrown away; prints the wall seconds.
timed() {
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  echo "$(now) - $start" | bc
}
loop() {  # program folder
  for f in "$2"/*; do "$1" "$f"; done
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for folder in generated examples; do
  dir="$scratch/$folder"
  echo "== $folder: $(ls "$dir" | wc -l) files, $(du -sk "$dir" | cut -f1) KiB, idscout-scan -j $jobs"
  : >"$scratch/scan" ; : >"$scratch/loop" ; : >"$scratch/floor" ; : >"$scratch/ratio" ; : >"$scratch/floor-ratio"
  timed "$build/idscout-scan" --no-progress --format json -j "$jobs" "$dir" >/dev/null
  timed loop "$build/idscout" "$dir" >/dev/null
  r=0
  while [ $r -lt "$runs" ]; do
    s=$(timed "$build/idscout-scan" --no-progress --format json -j "$jobs" "$dir")
    l=$(timed loop "$build/idscout" "$dir")
    echo "$s" >>"$scratch/scan"; echo "$l" >>"$scratch/loop"
    echo "$l / $s" | bc -l >>"$scratch/ratio"
    line="run $((r + 1)): idscout-scan ${s}s, idscout loop ${l}s"
    if [ -n "$floor" ]; then
      f=$(timed loop "$floor" "$dir")
      echo "$f" >>"$scratch/floor"
      echo "$s / $f" | bc -l >>"$scratch/floor-ratio"
      line="$line, floor loop ${f}s"
    fi
    echo "$line"
    r=$((r + 1))
  done
  echo "median: idscout-scan $(median <"$scratch/scan")s, idscout loop $(median <"$scratch/loop")s;" \
    "loop / idscout-scan $(median <"$scratch/ratio")"
  if [ -n "$floor" ]; then
    echo "median: floor loop $(median <"$scratch/floor")s; idscout-scan / floor loop $(median <"$scratch/floor-ratio")"
  fi
done
