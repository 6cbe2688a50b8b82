#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the
# installed programs from there: the help, and a collection of the simulator
# whose working directory is made in the user's data folder.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$build"
cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/qm7305_*.deb)
dpkg-deb --field "$deb" Depends | tee "$scratch/depends"
grep -q 'libqt6core6' "$scratch/depends"
grep -q 'libqt6sql6-sqlite' "$scratch/depends"
root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/qm7305 usr/bin/qm7305-cli usr/bin/qm7305-sim usr/share/applications/qm7305.desktop \
         usr/share/icons/hicolor/scalable/apps/qm7305.svg usr/lib/systemd/system/qm7305-schedule.service \
         usr/share/qm7305/dados.template/QM7305Konfg.txt; do
  test -e "$root/$f" || { echo "missing from the package: $f"; exit 1; }
done
"$root/usr/bin/qm7305-cli" --help >"$scratch/help"
grep -q "collect" "$scratch/help"
export XDG_DATA_HOME="$scratch/xdg"
"$root/usr/bin/qm7305-cli" --port SIM --sim-units 2 collect --units 1,2
test -f "$XDG_DATA_HOME/qm7305/dados/QM7305.sqlite"
test ! -e "$root/usr/bin/dados"
echo "package installed and collected from $root"
