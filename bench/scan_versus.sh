#!/bin/sh
# Two builds of idscout-scan over the same paths, side by side: a change
# measured against the program before it. The builds run in turn, A B A B ...,
# RUNS times each after one warm-up each; every run's wall seconds and peak
# resident memory (/usr/bin/time) are printed, then the medians and the median
# of the pairwise ratios (A / B), which keeps the ratio sound while the
# machine's speed drifts.
# Usage: bench/scan_versus.sh BUILD_A BUILD_B [runs] [jobs] PATH...
#   BUILD_A, BUILD_B: build folders holding idscout-scan (Release builds)
#   jobs: idscout-scan's -j (default: four per processor, at most 16, as it picks)
set -eu
[ $# -ge 5 ] || { echo "usage: $0 BUILD_A BUILD_B RUNS JOBS PATH..." >&2; exit 2; }
a=$1/idscout-scan
b=$2/idscout-scan
runs=$3
jobs=$4
shift 4

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Runs one build once over the paths, its records thrown away; prints
# "WALL_SECONDS PEAK_KIB" (the wall time includes starting /usr/bin/time).
timed() {
  program=$1
  shift
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$scratch/time" "$program" --no-progress --format json -j "$jobs" "$@" \
    >/dev/null 2>&1 || true
  echo "$(echo "$(date +%s.%N) - $start" | bc) $(tail -n 1 "$scratch/time")"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

timed "$a" "$@" >/dev/null
timed "$b" "$@" >/dev/null
: >"$scratch/a"; : >"$scratch/b"; : >"$scratch/ratio"
r=0
while [ $r -lt "$runs" ]; do
  set_a=$(timed "$a" "$@")
  set_b=$(timed "$b" "$@")
  echo "$set_a" >>"$scratch/a"; echo "$set_b" >>"$scratch/b"
  echo "${set_a% *} / ${set_b% *}" | bc -l >>"$scratch/ratio"
  echo "run $((r + 1)): A ${set_a% *}s ${set_a#* } KiB, B ${set_b% *}s ${set_b#* } KiB"
  r=$((r + 1))
done
echo "median: A $(cut -d' ' -f1 "$scratch/a" | median)s $(cut -d' ' -f2 "$scratch/a" | median) KiB," \
  "B $(cut -d' ' -f1 "$scratch/b" | median)s $(cut -d' ' -f2 "$scratch/b" | median) KiB;" \
  "A / B $(median <"$scratch/ratio")"
