#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (or a derivative).
# help2man writes the manual pages at build time; lintian judges the package;
# systemd-analyze (package systemd) checks the service unit offline; the
# tests start a private PostgreSQL server (postgresql) and reach it through
# Qt's driver (libqt6sql6-psql). The cluster the postgresql package may make
# and start is not used. libsystemd-dev: `schedule run` notifies systemd
# (readiness, watchdog) when it runs as a service.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config libsystemd-dev \
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n \
  libgl-dev libgtest-dev libmodbus-dev socat libbenchmark-dev dpkg-dev file \
  xvfb poppler-utils help2man lintian systemd postgresql >/dev/null
