#!/usr/bin/env bash
# Configures build/ and builds it. Arguments that begin with -D are CMake
# options; the others name the targets to build (all of them when none is
# named). The main job and the tests share this one configuration, so that
# whatever one of them built the other does not build again.
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
targets=()
for arg in "$@"; do
  case $arg in
    -D*) options+=("$arg") ;;
    *) targets+=(--target "$arg") ;;
  esac
done
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Optimised as shipped, without debug information (the sanitizer build,
# scripts/test-sanitizers.sh, has it), warnings as errors.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DQM_WERROR=ON "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build build "${targets[@]}"
