#!/bin/sh
# Runs a command beside a PostgreSQL server of its own: a fresh cluster in a
# temporary folder, owned by an unprivileged user (the server refuses to run as
# root; as root, the user idscout-test is made when missing), listening on a
# socket in that folder and on a free port of 127.0.0.1. The server is stopped
# and the folder removed when the command ends, whatever its outcome.
# The command sees IDSCOUT_TEST_PG_SOCKET (the socket's folder),
# IDSCOUT_TEST_PG_PORT, IDSCOUT_TEST_PG_USER (a superuser reached through the
# socket without password; over TCP every role needs its password),
# IDSCOUT_TEST_PG_PASSWORD (that superuser's password over TCP, made afresh for
# the run: the Windows programs reach the server over TCP only) and
# IDSCOUT_TEST_PG_LOG (the server's log: every statement, each line led by
# "application|database|") and
# IDSCOUT_TEST_PG_REQUIRED=1, which makes the server tests fail rather than skip
# when these are missing. IDSCOUT_TEST_PG_MAX_CONNECTIONS sets the server's
# max_connections (300 by default), for a test that needs a server of its own
# with few connection slots.
#   scripts/with-test-server.sh ctest --output-on-failure
set -eu
bindir="$(pg_config --bindir 2>/dev/null || true)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
fi
if [ ! -x "$bindir/initdb" ]; then
  echo "with-test-server.sh: no PostgreSQL server found (scripts/setup.sh installs it)" >&2
  exit 1
fi

owner="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  owner=idscout-test
  if ! id "$owner" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner"
  fi
  as_owner() { runuser -u "$owner" -- "$@"; }
else
  as_owner() { "$@"; }
fi

folder="$(mktemp -d "${TMPDIR:-/tmp}/idscout-pg.XXXXXX")"
chmod 0755 "$folder"
[ "$(id -u)" -eq 0 ] && chown "$owner" "$folder"
stop_server() {
  if [ -f "$folder/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

as_owner "$bindir/initdb" -D "$folder/data" -U idscout --auth-local=trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }

# Over TCP the server asks every role for its password by SCRAM-SHA-256, except
# two roles that tests make, let in by the older methods a client must still
# speak: idscout_md5 by MD5, idscout_password by the plain password.
{
  printf 'host all idscout_md5 127.0.0.1/32 md5\nhost all idscout_password 127.0.0.1/32 password\n'
  cat "$folder/data/pg_hba.conf"
} >"$folder/pg_hba.conf"
as_owner cp "$folder/pg_hba.conf" "$folder/data/pg_hba.conf"

# A free port: the server is tried on random ports until one is not taken.
port=""
tries=0
while [ -z "$port" ] && [ "$tries" -lt 20 ]; do
  tries=$((tries + 1))
  candidate=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 30000))
  if as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -p $candidate -k $folder -c fsync=off -c max_connections=${IDSCOUT_TEST_PG_MAX_CONNECTIONS:-300}" \
       start >/dev/null 2>&1; then
    port="$candidate"
  fi
done
if [ -z "$port" ]; then
  echo "with-test-server.sh: the test server did not start" >&2
  cat "$folder/server.log" >&2 || true
  exit 1
fi

password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
# Every statement is logged, each line led by the application's and the
# database's names, so that tests can see what a scan sent.
"$bindir/psql" -X -q -h "$folder" -p "$port" -U idscout -d postgres \
  -c "ALTER SYSTEM SET log_statement = 'all'" -c "ALTER SYSTEM SET log_line_prefix = '%a|%d|'" \
  -c "ALTER ROLE idscout PASSWORD '$password'" \
  -c "SELECT pg_reload_conf()" >/dev/null

export IDSCOUT_TEST_PG_SOCKET="$folder" IDSCOUT_TEST_PG_PORT="$port" IDSCOUT_TEST_PG_USER=idscout
export IDSCOUT_TEST_PG_LOG="$folder/server.log" IDSCOUT_TEST_PG_PASSWORD="$password"
export IDSCOUT_TEST_PG_REQUIRED=1
status=0
"$@" || status=$?
exit "$status"
