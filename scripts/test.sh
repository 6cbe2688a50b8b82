#!/usr/bin/env bash
# From a fresh machine to every test: install, build with warnings as errors, run
# (with a private PostgreSQL server for the run, see with-postgres.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
bash scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen bash ../scripts/with-postgres.sh ctest --output-on-failure --timeout 600 -j2
