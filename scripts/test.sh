#!/bin/sh
# Sets up the machine, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite beside a PostgreSQL
# server of its own (scripts/with-test-server.sh), then the tests that
# identify files on several threads at once under ThreadSanitizer, then the
# suite built without SSE2, then the same suite on the Windows program under
# Wine, then the packaging and its checks (scripts/test-package.sh, reusing the
# Windows build), then a short pass of every fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIDSCOUT_SANITIZE=ON
cmake --build build-test
cd build-test
../scripts/with-test-server.sh ctest --output-on-failure --timeout 600 -j "$(nproc)"
cd ..
# ThreadSanitizer needs a build of its own (it excludes AddressSanitizer); its
# test program holds only the multi-threaded tests, and any report fails them.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIDSCOUT_TSAN=ON
cmake --build build-tsan --target idscout_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ../scripts/with-test-server.sh ctest --output-on-failure --timeout 600)
# The 32-bit Windows program is compiled without SSE2, so the parser's scalar
# paths are the ones it runs: a build that leaves SSE2 out runs the suite on them
# here too, also where that program cannot run (see scripts/test-windows.sh).
cmake -S . -B build-scalar -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-U__SSE2__
cmake --build build-scalar
(cd build-scalar && ../scripts/with-test-server.sh ctest --output-on-failure --timeout 600 -j "$(nproc)")
scripts/test-windows.sh
scripts/test-package.sh
# A short pass of every fuzz target (a minute each, in its own clang build), so
# that hardening lost on the way fails the run as well.
scripts/fuzz.sh 60
