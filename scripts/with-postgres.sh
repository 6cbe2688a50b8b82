#!/usr/bin/env bash
# with-postgres.sh CMD [ARGS...]
#
# Runs CMD with a private PostgreSQL server of its own: a fresh cluster in a
# temporary folder, listening on 127.0.0.1 on a free port and on a socket in
# that folder, with an empty database qm7305 owned by the role qm7305 (trust
# authentication: nothing but this machine reaches it, and it lives only for
# the run). CMD sees
#   QM_TEST_PG_URL    postgresql://qm7305@127.0.0.1:PORT/qm7305
#   QM_TEST_PG_STOP   a command line (for sh -c) that stops the server and
#                     returns once it is down (fast shutdown)
#   QM_TEST_PG_START  one that starts it again and returns once it accepts
#                     connections
#   QM_TEST_PG_KILL   one that stops it as a crash would (immediate shutdown:
#                     no checkpoint; the next start recovers from the WAL)
# The server is stopped and its folder removed when CMD ends, whatever its
# end; the script's exit code is CMD's. Without the PostgreSQL server
# binaries CMD runs without these variables (its PostgreSQL tests skip).
#
# initdb refuses to run as root: as root, the server runs as the user
# postgres (the one Debian's package makes), which owns the folder, and the
# three commands above run as that user too.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

unset QM_TEST_PG_URL QM_TEST_PG_STOP QM_TEST_PG_START QM_TEST_PG_KILL

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ]; then
    # Newest version last.
    bindir=$(printf '%s\n%s\n' "$bindir" "$d" | sed '/^$/d' | sort -V | tail -n 1)
  fi
done
if [ -z "$bindir" ]; then
  echo "with-postgres: no PostgreSQL server under /usr/lib/postgresql (apt-get install postgresql);" \
    "running without one, the PostgreSQL tests skip" >&2
  exec "$@"
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  if ! id -u "$server_user" >/dev/null 2>&1; then
    echo "with-postgres: running as root and there is no user $server_user to run the server as" >&2
    exit 1
  fi
  as_server=(runuser -u "$server_user" --)
  # Not under TMPDIR: root's may be a folder the server's user cannot enter.
  dir=$(mktemp -d /tmp/qm7305-pg.XXXXXX)
  chown "$server_user": "$dir"
else
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qm7305-pg.XXXXXX")
fi
data=$dir/data
log=$dir/server.log

started=no
cleanup() {
  # An immediate stop: the cluster is thrown away. A server a test stopped
  # and did not start again is not running: nothing to stop.
  if [ "$started" = yes ] && [ -f "$data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w -t 60 stop >/dev/null 2>&1 ||
      echo "with-postgres: the server in $dir did not stop" >&2
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! "${as_server[@]}" "$bindir/initdb" -D "$data" -U qm7305 --auth=trust -E UTF8 --locale=C \
  --no-sync --no-instructions >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  echo "with-postgres: initdb failed" >&2
  exit 1
fi

# fsync and synchronous_commit stay on: tests kill the server in the middle of
# a collection, and a commit the server acknowledged must still be there after
# it restarts. Only what does not touch durability is tuned.
conf() {
  printf '%s\n' "$@" | "${as_server[@]}" tee -a "$data/postgresql.conf" >/dev/null
}
conf "listen_addresses = '127.0.0.1'" "unix_socket_directories = '$dir'" \
  "max_connections = 50" "log_min_messages = warning" "log_checkpoints = off" "autovacuum = off"

# A free port: one nothing answers on, and that the server could bind (another
# program may take it between the look and the start; then try another).
port=""
for _ in $(seq 1 30); do
  candidate=$((20000 + RANDOM % 40000))
  if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then continue; fi
  sed -i '/^port = /d' "$data/postgresql.conf"
  conf "port = $candidate"
  started=yes
  if "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null 2>&1; then
    port=$candidate
    break
  fi
  started=no
  grep -q 'could not bind\|could not create listen socket' "$log" 2>/dev/null || break
done
if [ -z "$port" ]; then
  cat "$log" >&2 2>/dev/null || true
  echo "with-postgres: the server did not start" >&2
  exit 1
fi

if ! "${as_server[@]}" "$bindir/createdb" -h "$dir" -p "$port" -U qm7305 qm7305 >"$dir/createdb.log" 2>&1; then
  cat "$dir/createdb.log" >&2
  echo "with-postgres: createdb failed" >&2
  exit 1
fi

# The commands as one string each for sh -c, every word quoted.
prefix=""
if [ ${#as_server[@]} -gt 0 ]; then prefix="$(printf '%q ' "${as_server[@]}")"; fi
ctl="$prefix$(printf '%q ' "$bindir/pg_ctl" -D "$data")"
export QM_TEST_PG_URL="postgresql://qm7305@127.0.0.1:$port/qm7305"
export QM_TEST_PG_STOP="${ctl}-m fast -w -t 60 stop >/dev/null"
export QM_TEST_PG_START="${ctl}$(printf '%q ' -l "$log")-w -t 60 start >/dev/null"
export QM_TEST_PG_KILL="${ctl}-m immediate -w -t 60 stop >/dev/null"
echo "with-postgres: PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') at $QM_TEST_PG_URL ($dir)" >&2

status=0
"$@" || status=$?
exit "$status"
