#!/bin/sh
# Runs a GoogleTest program of the Windows build under Wine, as CTest's launcher
# (the cross toolchain's emulator):  scripts/wine-test.sh LOADER PROGRAM [ARGUMENT...]
# The program's output and exit status pass through, with Wine's own error
# messages added to its standard error. A GoogleTest program prints before it
# runs any test, so one that ends with a failure status having printed nothing
# never ran: that is told apart as a failed Wine start (exit status 125, the
# report and Wine's messages on standard output, which both CTest and its test
# listing show), never taken for a test's result and never retried.
set -u
loader="$1"
shift
output="$(mktemp)" && errors="$(mktemp)" || exit 125
trap 'rm -f "$output" "$errors"' EXIT

WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}err+all" "$loader" "$@" >"$output" 2>"$errors"
status=$?
cat "$output"
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "wine-test: Wine failed to start $1: it ended with status $status before the program printed anything, so no test ran. Wine's messages:"
  cat "$errors"
  exit 125
fi
cat "$errors" >&2
exit "$status"
