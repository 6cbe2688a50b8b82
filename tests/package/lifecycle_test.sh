#!/usr/bin/env bash
# Installs the Debian package on this machine with dpkg, as an administrator
# would, then upgrades it to a higher version, removes it and purges it:
# - the maintainer scripts say nothing but what dpkg itself says (and, at the
#   purge, where the data stays);
# - the install makes the account (in qm7305 and dialout) and /var/lib/qm7305
#   with a fresh working directory, the files group-writable;
# - an administrator's dpkg-statoverride mode survives the upgrade, and so
#   does an enabled unit;
# - the removal keeps the data; the purge keeps it too, removes the account's
#   own settings (~qm7305/.pgpass, ~qm7305/.config) and disables the units (no
#   link left, no deb-systemd-helper state).
# It needs root (CI runs as root) and a machine that has none of it yet;
# otherwise it says why and is skipped (exit 77). Whatever happens, it leaves
# the machine as it found it. There is no running systemd here: the
# maintainer scripts must pass quietly without it.
set -euo pipefail
build=$1
dir=/var/lib/qm7305
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "dpkg installs packages as root only (run as root, as CI does)"
status=$(dpkg-query -W -f '${db:Status-Status}' qm7305 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || skip "qm7305 is on this machine already ($status)"
! getent passwd qm7305 >/dev/null || skip "the account qm7305 exists already"
! getent group qm7305 >/dev/null || skip "the group qm7305 exists already"
[ ! -e "$dir" ] || skip "$dir exists already"
! compgen -G "/etc/systemd/system/*.wants/qm7305*" >/dev/null || skip "a qm7305 unit is enabled already"
! compgen -G "/var/lib/systemd/deb-systemd-helper-enabled/qm7305*" >/dev/null ||
  skip "deb-systemd-helper keeps a qm7305 unit already"
for tool in dpkg-statoverride deb-systemd-helper systemctl; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

scratch=$(mktemp -d)
cleanup() {
  set +e
  if [ "$(dpkg-query -W -f '${db:Status-Status}' qm7305 2>/dev/null)" != not-installed ]; then
    dpkg --purge qm7305 >/dev/null 2>&1
  fi
  for path in "$dir" "$dir/linhas"; do
    dpkg-statoverride --list "$path" >/dev/null && dpkg-statoverride --remove "$path"
  done
  rm -f /etc/systemd/system/*.wants/qm7305*.service /var/lib/systemd/deb-systemd-helper-enabled/qm7305* \
    /var/lib/systemd/deb-systemd-helper-enabled/*.wants/qm7305*.service
  getent passwd qm7305 >/dev/null && userdel qm7305 >/dev/null 2>&1
  getent group qm7305 >/dev/null && groupdel qm7305 >/dev/null 2>&1
  rm -rf "$dir" "$scratch"
}
trap cleanup EXIT
fail() {
  echo "$*"
  exit 1
}

cd "$build"
cpack -G DEB -B "$scratch/old" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
cpack -G DEB -B "$scratch/new" -D CPACK_DEBIAN_PACKAGE_RELEASE=99 >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
old=$(ls "$scratch"/old/qm7305_*.deb)
new=$(ls "$scratch"/new/qm7305_*.deb)
dpkg --compare-versions "$(dpkg-deb --field "$new" Version)" gt "$(dpkg-deb --field "$old" Version)" ||
  fail "$new is no upgrade of $old"

# Runs dpkg ARGS; what it printed beyond dpkg's own lines must be `expected`.
dpkg_says() {
  local expected=$1
  shift
  dpkg "$@" >"$scratch/said" 2>&1 || { cat "$scratch/said"; fail "dpkg $* failed"; }
  grep -v -E '^(Selecting previously unselected package qm7305\.|\(Reading database \.\.\. .*\)|Preparing to unpack .*\.\.\.|Unpacking qm7305 .*\.\.\.|Setting up qm7305 .*\.\.\.|Removing qm7305 .*\.\.\.|Purging configuration files for qm7305 .*\.\.\.|Processing triggers for .*\.\.\.)$' \
    "$scratch/said" >"$scratch/extra" || true
  if [ "$(cat "$scratch/extra")" != "$expected" ]; then
    cat "$scratch/said"
    fail "dpkg $* printed other than expected: '$expected'"
  fi
}
# The owner, group and mode of a path.
mode_of() { stat -c '%U:%G %a' "$1"; }
# The data a removal must keep: each file (not the account's settings) with
# its owner, mode and contents.
data() {
  (cd "$dir" && find . \( -path ./.config -o -path ./.pgpass \) -prune -o -type f -print | sort |
    while read -r f; do echo "$f $(stat -c '%U:%G %a' "$f") $(sha256sum <"$f" | cut -c1-64)"; done)
}
dsh() { DPKG_MAINTSCRIPT_PACKAGE=qm7305 deb-systemd-helper "$@"; }

# Install.
dpkg_says "" --install "$old"
[ "$(getent passwd qm7305 | cut -d: -f6,7)" = "$dir:/usr/sbin/nologin" ] || fail "account: $(getent passwd qm7305)"
[ "$(id -Gn qm7305)" = "qm7305 dialout" ] || fail "the account's groups: $(id -Gn qm7305)"
[ "$(mode_of "$dir")" = "root:qm7305 2775" ] || fail "$dir: $(mode_of "$dir")"
[ "$(mode_of "$dir/linhas")" = "root:qm7305 2775" ] || fail "$dir/linhas: $(mode_of "$dir/linhas")"
listing=$(cd "$dir" && stat -c '%n %U:%G %a' -- *)
[ "$listing" = "Manu_Rel.html qm7305:qm7305 664
QM7305.sqlite qm7305:qm7305 664
QM7305Konfg.txt qm7305:qm7305 664
QM7305makina.txt qm7305:qm7305 664
QM_7305Log.txt qm7305:qm7305 664
Tada.wav qm7305:qm7305 664
linhas root:qm7305 2775" ] || fail "the working directory as made: $listing"
dsh debian-installed qm7305-schedule.service || fail "deb-systemd-helper does not know qm7305-schedule.service"
! dsh --quiet is-enabled qm7305-schedule.service || fail "the install enabled qm7305-schedule.service"

# What an administrator and the service do with it: modes of their own, the
# unit and a line's instance enabled, a line's directory, the database
# server's password for the account, a collection.
systemctl --quiet enable qm7305-schedule.service qm7305@prensas.service
runuser -u qm7305 -- qm7305-cli init --dados "$dir/linhas/prensas" 2>/dev/null || fail "no line's directory"
dpkg-statoverride --update --add root qm7305 2770 "$dir"
chmod 0700 "$dir/linhas"
install -o qm7305 -g qm7305 -m 0600 /dev/null "$dir/.pgpass"
install -d -o qm7305 -g qm7305 "$dir/.config"
install -o qm7305 -g qm7305 -m 0644 /dev/null "$dir/.config/QtProject.conf"
runuser -u qm7305 -- qm7305-cli --dados "$dir" --port SIM --sim-units 2 collect --units 1,2 >/dev/null 2>&1 ||
  fail "no collection into $dir"
before=$(data)

# Upgrade: the override stands, the package's own mode comes back where there is none.
dpkg_says "" --install "$new"
[ "$(mode_of "$dir")" = "root:qm7305 2770" ] || fail "the upgrade reset $dir: $(mode_of "$dir")"
[ "$(mode_of "$dir/linhas")" = "root:qm7305 2775" ] || fail "$dir/linhas: $(mode_of "$dir/linhas")"
[ "$(data)" = "$before" ] || fail "the upgrade changed the data"
dsh --quiet is-enabled qm7305-schedule.service || fail "the upgrade disabled qm7305-schedule.service"
[ -L /etc/systemd/system/multi-user.target.wants/qm7305@prensas.service ] || fail "the upgrade disabled qm7305@prensas"

# Remove: the programs go, everything collected and configured stays.
dpkg_says "" --remove qm7305
[ ! -e /usr/bin/qm7305-cli ] && [ ! -e /usr/lib/systemd/system/qm7305-schedule.service ] ||
  fail "the removal left the programs"
[ "$(data)" = "$before" ] || fail "the removal changed the data"
[ -e "$dir/.pgpass" ] && [ -e "$dir/.config/QtProject.conf" ] || fail "the removal took the account's settings"
getent passwd qm7305 >/dev/null || fail "the removal took the account"

# Purge: the units disabled and forgotten, the account's own settings gone,
# the data and the account that owns it kept, and said so.
dpkg_says "qm7305: the collected data stays in $dir, with the account qm7305 that owns it" --purge qm7305
! compgen -G "/etc/systemd/system/*.wants/qm7305*" >/dev/null || fail "the purge left units enabled"
! dsh debian-installed qm7305-schedule.service || fail "deb-systemd-helper still keeps qm7305-schedule.service"
[ ! -e "$dir/.pgpass" ] && [ ! -e "$dir/.config" ] || fail "the purge left the account's settings"
[ "$(data)" = "$before" ] || fail "the purge changed the data"
[ "$(mode_of "$dir")" = "root:qm7305 2770" ] || fail "$dir after the purge: $(mode_of "$dir")"
getent passwd qm7305 >/dev/null || fail "the purge took the account that owns the data"
echo "installed, upgraded, removed and purged $(basename "$old") and $(basename "$new")"
