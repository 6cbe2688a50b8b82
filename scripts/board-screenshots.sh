#!/usr/bin/env bash
# The pictures of the board in docs/ (the plant, the TV mode, a line, a
# machine, a phone), taken by headless Chromium from a board on a demo database, with
# the browser test's own set-up. Run after building: bash scripts/board-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 tests/web/board_browser_test.py --web build/qm7305-web --cli build/qm7305-cli \
  --backend sqlite --screenshots docs
