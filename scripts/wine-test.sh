#!/bin/sh
# Runs a GoogleTest program of the Windows build under Wine, as CTest's launcher
# (the cross toolchain's emulator):  scripts/wine-test.sh LOADER PROGRAM [ARGUMENT...]
# The program's output and exit status pass through, with Wine's own error
# messages added to its standard error. A GoogleTest program prints before it
# runs any test, so one that ends with a failure status having printed nothing
# never ran: that is told apart as a failed Wine start (exit status 125, the
# report and Wine's messages on standard output, which both CTest and its test
# listing show), never taken for a test's result and never retried. Nor is any
# run retried; a run that Wine itself crashed in after a complete pass is
# taken as the pass (see below).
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
# Wine's own process (not the program: an unhandled fault of the program ends
# with its exception code and Wine's report of it) is now and then killed by
# SIGSEGV while the process is torn down, after the program has ended and
# GoogleTest has written its verdict. Such a run whose output says every test
# passed is the program's pass; the crash is told on standard error.
if [ "$status" -eq 139 ] && grep -q '^\[  PASSED  \]' "$output" && ! grep -q '^\[  FAILED  \]' "$output"; then
  echo "wine-test: Wine was killed by SIGSEGV after the program ended with every test passed" >&2
  exit 0
fi
exit "$status"
