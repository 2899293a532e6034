#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for the given number of seconds (60 by default) on
# a working copy of its seed corpus, build-fuzz/corpus/<target>, which keeps what
# earlier runs found. Fails when a target finds a crash, a leak, a hang (an input
# that takes over five seconds, where each takes milliseconds: on a shared
# 2-core virtual machine a one-second limit was once reached by an input that
# runs in 5 ms, the process descheduled) or an input that needs more than 2 GiB
# of memory; the input and the log are left in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds-per-target] [target ...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_parser fuzz_container fuzz_identify_cf fuzz_database fuzz_identify_1cd fuzz_v8i fuzz_dump fuzz_cluster_registry fuzz_native_name fuzz_earlier_scan fuzz_server_address"}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DIDSCOUT_FUZZ=ON -DIDSCOUT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

status=0
for target in $targets; do
  case $target in
    fuzz_parser) seeds=text; max_len=65536 ;;
    fuzz_container | fuzz_identify_cf) seeds=cf; max_len=65536 ;;
    fuzz_database | fuzz_identify_1cd) seeds=1cd; max_len=131072 ;;
    fuzz_v8i) seeds=v8i; max_len=16384 ;;
    fuzz_dump) seeds=dt; max_len=65536 ;;
    fuzz_cluster_registry) seeds=lst; max_len=16384 ;;
    fuzz_native_name) seeds=names; max_len=8192 ;;
    fuzz_earlier_scan) seeds=jsonl; max_len=65536 ;;
    fuzz_server_address) seeds=address; max_len=4096 ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  cp fuzz/seeds/$seeds/* "$corpus/"
  log=$findings/run.log
  if build-fuzz/$target -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=$max_len \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
  else
    echo "$target: FOUND A DEFECT (input and log in $findings/)"
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|artifact_prefix)' "$log" | head -n 5
    status=1
  fi
done
exit $status
