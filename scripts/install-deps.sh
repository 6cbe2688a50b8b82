#!/usr/bin/env bash
# Installs what building needs on Debian 12 (or a derivative); with --tests,
# also what the tests run: socat (pseudo-terminal links), xvfb and
# poppler-utils (pictures and PDF reports), lintian and dpkg-dev (the package
# is built and judged), systemd (systemd-analyze checks the service units
# offline), postgresql (the tests start a private server of their own; the
# cluster the package may make and start is not used), chromium with its
# driver and python3-selenium (the board's pages in a real browser).
# help2man writes the manual pages at build time; libsystemd-dev: `schedule run`
# notifies systemd (readiness, watchdog) when it runs as a service;
# libcpp-httplib-dev: the board's HTTP server.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
packages=(build-essential cmake ninja-build pkg-config libsystemd-dev
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n
  libgl-dev libgtest-dev libmodbus-dev libbenchmark-dev help2man libcpp-httplib-dev)
if [ "${1:-}" = --tests ]; then
  packages+=(socat dpkg-dev file xvfb poppler-utils lintian systemd postgresql chromium chromium-driver python3-selenium)
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
