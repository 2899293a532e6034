#!/bin/sh
# The report page of a generated fleet: its size beside the JSON Lines of the
# same records, and its load, sort and filter times in headless Chromium (in a
# network namespace of its own).
# Usage: bench/report_benchmark.sh BUILD_DIR [RECORDS] [RUNS]
# (BUILD_DIR configured with -DIDSCOUT_BENCHMARKS=ON)
set -eu
build=$1
records=${2:-10000}
runs=${3:-5}
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target make_report_records >/dev/null
"$build/make_report_records" "$records" "$work/records.jsonl" "$work/report.html"
jsonl=$(wc -c <"$work/records.jsonl")
page=$(wc -c <"$work/report.html")
echo "$records records: JSON Lines $jsonl bytes, page $page bytes, page ÷ JSON Lines $(echo "scale=2; $page / $jsonl" | bc)"
# The browser runs in a network namespace of its own (unshare --net): it reaches no other host.
"$source/tests/browser/in_own_network.sh" /usr/bin/python3 "$source/bench/report_page_benchmark.py" "$work/report.html" "$runs"
