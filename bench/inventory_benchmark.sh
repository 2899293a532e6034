#!/bin/bash
# What reading what a base holds besides its configuration costs on real
# files: idscout-scan over the corpus's databases and over its dumps, each
# list given REPEAT times over, with the inventory (as it runs by default) and
# with --no-inventory (the configuration alone), the two in turn A B A B after
# a warm-up of each, at -j 1 and at the default jobs. Prints, for each, the
# median wall and processor (user + system) seconds of either and the medians
# of the pairwise ratios; then the processor time of a run of --version (the
# program's start-up alone). The files are read from the system's cache. It
# is a benchmark, not a test. With INSTRUCTIONS=1 in the environment it also
# counts, under valgrind's callgrind, the instructions of one run of each list
# (each file once) at -j 1, with and without the inventory: a figure that the
# machine's load does not move.
# Usage: bench/inventory_benchmark.sh [build-folder|program] [pairs] [repeat] [corpus-files-folder]
#   build-folder: where idscout-scan is built (default build-bench), or the
#     path of an idscout-scan program, measured as it is (not built)
#   pairs: alternating pairs measured (default 10)
#   repeat: how many times each file is listed (default 20)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
pairs=${2:-10}
repeat=${3:-20}
corpus=${4:-../shared/corpus/files}
if [ -f "$build" ] && [ -x "$build" ]; then
  scan=$build
else
  scan="$build/idscout-scan"
  cmake --build "$build" --target idscout-scan >/dev/null
fi

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# times COMMAND...: runs it with its output thrown away; prints "wall cpu" in seconds.
times_of() {
  local TIMEFORMAT='%3R %3U %3S' line
  line=$({ time "$@" >/dev/null 2>&1; } 2>&1) || true
  echo "$line" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

# listed PATTERN: the corpus's files matching it, each REPEAT times over.
listed() {
  local r=0
  while [ $r -lt "$repeat" ]; do
    ls "$corpus"/$1
    r=$((r + 1))
  done
}

# measure NAME JOBS FILES...: the scan with and without the inventory, in pairs.
measure() {
  local name=$1 jobs=$2 i=0
  shift 2
  local a=(--no-progress --format json "$@") b
  if [ "$jobs" != default ]; then a=(-j "$jobs" "${a[@]}"); fi
  b=(--no-inventory "${a[@]}")
  "$scan" "${a[@]}" >/dev/null 2>&1 || true  # warm-up
  "$scan" "${b[@]}" >/dev/null 2>&1 || true
  local out
  out=$(mktemp)
  while [ $i -lt "$pairs" ]; do
    read -r aw ac < <(times_of "$scan" "${a[@]}")
    read -r bw bc < <(times_of "$scan" "${b[@]}")
    echo "$aw $ac $bw $bc" >>"$out"
    i=$((i + 1))
  done
  printf '| %s | %s | %s | %.3f s | %.3f s | %.2f | %.3f s | %.3f s | %.2f |\n' "$name" "$jobs" "$pairs" \
    "$(awk '{ print $1 }' "$out" | median)" "$(awk '{ print $3 }' "$out" | median)" \
    "$(awk '{ print $1 / $3 }' "$out" | median)" \
    "$(awk '{ print $2 }' "$out" | median)" "$(awk '{ print $4 }' "$out" | median)" \
    "$(awk '{ print $2 / $4 }' "$out" | median)"
  rm -f "$out"
}

mapfile -t databases < <(listed '*.[1][cC][dD]')
mapfile -t dumps < <(listed '*.[dD][tT]')
machine=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "$scan on $(uname -n): ${machine:-unknown processor}, $(nproc) processors, $(free -g | awk '/^Mem:/ { print $2 }') GiB," \
  "Linux $(uname -r); load average $(cut -d' ' -f1-3 /proc/loadavg); $pairs pairs, each file $repeat times over"
echo "| input | jobs | pairs | wall, inventory | wall, configuration alone | ratio | processor, inventory | processor, configuration alone | ratio |"
echo "|---|---|---|---|---|---|---|---|---|"
for jobs in 1 default; do
  measure "${#databases[@]} databases" "$jobs" "${databases[@]}"
  measure "${#dumps[@]} dumps" "$jobs" "${dumps[@]}"
done
# instructions FILES...: the instructions of a run at -j 1, under callgrind.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$scan" -j 1 --no-progress --format json "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  echo "| input (each file once, -j 1) | instructions, inventory | instructions, configuration alone | ratio |"
  echo "|---|---|---|---|"
  for kind in databases dumps; do
    if [ $kind = databases ]; then pattern='*.[1][cC][dD]'; else pattern='*.[dD][tT]'; fi
    mapfile -t once < <(ls "$corpus"/$pattern)
    with=$(instructions "${once[@]}")
    without=$(instructions --no-inventory "${once[@]}")
    printf '| %s %s | %s | %s | %.2f |\n' "${#once[@]}" $kind "$with" "$without" "$(echo "$with $without" | awk '{ print $1 / $2 }')"
  done
fi
: >/tmp/inventory-benchmark-version.$$
i=0
while [ $i -lt "$pairs" ]; do times_of "$scan" --version >>/tmp/inventory-benchmark-version.$$; i=$((i + 1)); done
printf 'start-up (--version): wall %.4f s, processor %.4f s (medians)\n' \
  "$(awk '{ print $1 }' /tmp/inventory-benchmark-version.$$ | median)" \
  "$(awk '{ print $2 }' /tmp/inventory-benchmark-version.$$ | median)"
rm -f /tmp/inventory-benchmark-version.$$
