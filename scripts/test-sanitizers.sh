#!/usr/bin/env bash
# Builds the programs and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC) into build-asan/ and runs the whole suite
# there. Any report of either sanitizer, in a test or in a program a test
# starts, fails the run. Extra CMake options may follow.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-asan
san="-fsanitize=address,undefined"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# File by file, not in batches as the normal build compiles: a name one file
# keeps to itself that a batch would let another file's code pick up instead
# of the one it means shows here as a difference between the two runs.
# -O1 keeps the run fast enough and the stacks readable; undefined behaviour
# stops the program instead of being printed and passed over. Warnings are the
# normal build's business (the sanitizers make GCC warn where it does not
# otherwise), so they are not errors here. No benchmarks: speed means nothing
# under the sanitizers. No hardening (QM_HARDEN): the sanitizers check what
# fortify would, and fortify's checking variants of the calls hide them from
# AddressSanitizer.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$san -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DQM_BUILD_BENCH=OFF -DQM_UNITY_BUILD=OFF -DQM_HARDEN=OFF "$@" >/dev/null
cmake --build "$build" -j 2

# Every report goes to a file of its own as well, so that one made by a
# program a test started and then killed or whose output it did not read is
# not lost. Leaks are not looked for: Qt keeps its plugins, fonts and the
# platform's allocations to the end of the process on purpose.
logs=$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:check_initialization_order=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"

cd "$build"
status=0
# The package tests are left out: they check the Debian package, and a package
# of these instrumented programs is not the one shipped (it would depend on the
# sanitizers' run-time libraries). They run in the normal build; the programs
# they start are run by the other tests here.
QT_QPA_PLATFORM=offscreen bash "$root/scripts/with-postgres.sh" \
  ctest --output-on-failure --timeout 600 -j2 -E '^package_(install|lifecycle)$' || status=$?
if compgen -G "$logs/*" >/dev/null; then
  echo "sanitizer reports:"
  for f in "$logs"/*; do
    echo "---- $f"
    cat "$f"
  done
  status=1
fi
exit "$status"
