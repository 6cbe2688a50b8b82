#!/usr/bin/env bash
# Builds the Debian package, has lintian judge it (no error, no warning),
# unpacks it into a scratch root and runs the installed programs from there:
# the help, and a collection of the simulator whose working directory is made
# in the user's data folder. The service units (the single one and the
# template of one instance per line) are judged by systemd-analyze.
set -euo pipefail
for tool in lintian systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh --tests installs lintian)"; exit 1; }
done
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$build"
cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/qm7305_*.deb)
# Overridden tags (with their reasons in the package) are not counted. Every
# tag is shown, the pedantic and informational ones too: none may be an error,
# a warning or about hardening.
if ! lintian --pedantic -I --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1; then
  cat "$scratch/lintian"
  echo "lintian does not pass the package"
  exit 1
fi
if grep -E '^(E|W):' "$scratch/lintian"; then
  echo "lintian reports errors or warnings"
  exit 1
fi
if grep -E '^[A-Z]: [^ ]+: hardening-' "$scratch/lintian"; then
  echo "lintian finds a program not hardened"
  exit 1
fi
# What lintian cannot see in a program: every file was compiled with
# fortify, the strong stack protector and format strings checked (the
# package's programs are built from these files).
if ! grep -q '"command"' compile_commands.json; then
  echo "no compile_commands.json in $build"
  exit 1
fi
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Werror=format-security; do
  missing=$(grep '"command"' compile_commands.json | grep -c -v -e " $flag " || true)
  [ "$missing" -eq 0 ] || { echo "$missing files compiled without $flag"; exit 1; }
done
dpkg-deb --field "$deb" Depends | tee "$scratch/depends"
grep -q 'libqt6core6' "$scratch/depends"
grep -q 'libqt6sql6-sqlite' "$scratch/depends"
grep -q 'libqt6sql6-psql' "$scratch/depends"
root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/qm7305 usr/bin/qm7305-cli usr/bin/qm7305-sim usr/bin/qm7305-web usr/share/applications/qm7305.desktop \
         usr/share/icons/hicolor/scalable/apps/qm7305.svg usr/lib/systemd/system/qm7305-schedule.service \
         usr/lib/systemd/system/qm7305@.service \
         usr/share/qm7305/dados.template/QM7305Konfg.txt usr/share/applications/qm7305-servico.desktop \
         usr/share/doc/qm7305/copyright usr/share/doc/qm7305/changelog.Debian.gz \
         usr/share/man/man1/qm7305.1.gz usr/share/man/man1/qm7305-cli.1.gz usr/share/man/man1/qm7305-sim.1.gz \
         usr/share/man/man1/qm7305-web.1.gz usr/lib/systemd/system/qm7305-web.service; do
  test -e "$root/$f" || { echo "missing from the package: $f"; exit 1; }
done
# The changelog's latest entry is the package's version.
version=$(dpkg-deb --field "$deb" Version)
zcat "$root/usr/share/doc/qm7305/changelog.Debian.gz" >"$scratch/changelog"
head -n 1 "$scratch/changelog" | grep -qF "qm7305 ($version)" ||
  { echo "packaging/debian/changelog has no entry for $version"; exit 1; }
# The account, the shared directory and its files are made by postinst; the
# units are stopped, reloaded and disabled by prerm and postrm.
dpkg-deb --ctrl-tarfile "$deb" | tar -t >"$scratch/control"
for script in postinst prerm postrm; do
  grep -qx "./$script" "$scratch/control" || { echo "the package has no $script"; exit 1; }
done
# Each program with its stack protected, as lintian no longer checks.
for prog in qm7305 qm7305-cli qm7305-sim; do
  readelf --dyn-syms -W "$root/usr/bin/$prog" >"$scratch/symbols"
  grep -q ' __stack_chk_fail@' "$scratch/symbols" || { echo "$prog is built without the stack protector"; exit 1; }
done
# Each manual page carries its program's help.
for page in qm7305:dados qm7305-cli:collect qm7305-sim:FALHA; do
  zcat "$root/usr/share/man/man1/${page%%:*}.1.gz" >"$scratch/page"
  grep -q -e "${page#*:}" "$scratch/page" || { echo "the manual page of ${page%%:*} lacks its help"; exit 1; }
done
# The units as installed, the template as an instance: what they run is in the
# package, systemd reads every line of them without a complaint (a misspelt
# key is only a warning to it), their manual page is the package's, and their
# sandbox stays tight (the exposure was 8.3 with a dynamic user and three
# options; 0.7 without the network, 1.6 with it for a database server).
units="$root/usr/lib/systemd/system"
cp "$units/qm7305@.service" "$scratch/qm7305@prensas.service"
mkdir "$scratch/verify"
for unit in "$units/qm7305-schedule.service" "$scratch/qm7305@prensas.service" "$units/qm7305-web.service"; do
  name=$(basename "$unit")
  for cmd in $(sed -n 's/^Exec[A-Za-z]*=-\{0,1\}\(\/usr\/bin\/qm7305[^ ]*\).*/\1/p' "$unit"); do
    test -x "$root$cmd" || { echo "$name runs $cmd, which the package does not hold"; exit 1; }
  done
  # systemd-analyze verify looks for the programs and the manual page on this
  # machine: point it at the package's.
  sed "s#^\(Exec[A-Za-z]*=-\{0,1\}\)/usr/bin/qm7305#\1$root/usr/bin/qm7305#" "$unit" >"$scratch/verify/$name"
  if ! MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/verify/$name" >"$scratch/verified" 2>&1 ||
    [ -s "$scratch/verified" ]; then
    cat "$scratch/verified"
    echo "systemd-analyze verify does not pass $name"
    exit 1
  fi
  systemd-analyze security --offline=yes --threshold=20 "$unit" >"$scratch/security" 2>&1 ||
    { cat "$scratch/security"; echo "the exposure of $name is above 2.0"; exit 1; }
  tail -n 1 "$scratch/security"
done
"$root/usr/bin/qm7305-cli" --help >"$scratch/help"
grep -q "collect" "$scratch/help"
export XDG_DATA_HOME="$scratch/xdg"
"$root/usr/bin/qm7305-cli" --port SIM --sim-units 2 collect --units 1,2
test -f "$XDG_DATA_HOME/qm7305/dados/QM7305.sqlite"
test ! -e "$root/usr/bin/dados"
echo "package installed and collected from $root"
