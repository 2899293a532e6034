#!/bin/bash
# compare-outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [PATH...]
# Runs two builds' idscout-scan over the same paths (by default the public
# corpus beside the repository) in the json, tsv and text formats, in turn,
# and shows where their outputs or exit codes differ; exits 0 when they are
# byte for byte the same. For changes that must leave every output as it was.
set -u
old=${1:?usage: compare-outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [PATH...]}
new=${2:?usage: compare-outputs.sh OLD_BUILD_DIR NEW_BUILD_DIR [PATH...]}
shift 2
if [ $# -eq 0 ]; then set -- "$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus/files"; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for format in json tsv text; do
  for side in old new; do
    build=$old
    [ "$side" = new ] && build=$new
    "$build/idscout-scan" --no-progress -j 4 --format "$format" "$@" >"$scratch/$side.$format" 2>"$scratch/$side.err"
    echo "exit $?" >>"$scratch/$side.$format"
  done
  if ! cmp -s "$scratch/old.$format" "$scratch/new.$format"; then
    echo "idscout-scan --format $format differs:"
    diff "$scratch/old.$format" "$scratch/new.$format" | head -20
    status=1
  fi
done
[ $status -eq 0 ] && echo "the same output in every format"
exit $status
