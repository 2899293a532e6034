#!/bin/sh
# The server benchmark: idscout-scan identifying every infobase of a PostgreSQL
# server from its address, at the default jobs and at -j 1, side by side with
# the floor program (bench/server_floor: libpq and zlib alone, the rows fetched
# in one statement per infobase and inflated) at the same numbers of jobs.
# COUNT infobases (bench/make_server_infobases) are written into a server of the
# benchmark's own (scripts/with-test-server.sh), reached over TCP on 127.0.0.1
# with a password, as a scanner reaches a DBMS. First one logged run of each
# program counts its statements and connections per infobase (the server's
# log_statement and log_connections); then the commands run in turn, RUNS times
# each after one warm-up; each run's wall time is printed, then the median per
# command and the median of the pairwise ratios (scan / floor).
# Usage: bench/server_benchmark.sh [build-folder] [runs] [count]
#   build-folder: configured with -DIDSCOUT_BENCHMARKS=ON (default build-bench)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-5}
count=${3:-200}
if [ -z "${IDSCOUT_TEST_PG_SOCKET:-}" ]; then
  cmake --build "$build" --target idscout-scan server_floor make_server_infobases >/dev/null
  exec scripts/with-test-server.sh "$0" "$build" "$runs" "$count"
fi

admin="host=$IDSCOUT_TEST_PG_SOCKET port=$IDSCOUT_TEST_PG_PORT user=$IDSCOUT_TEST_PG_USER dbname=postgres"
psql -X -q -d "$admin" -c "CREATE ROLE bench LOGIN PASSWORD 'bench'"
metadata=$("$build/make_server_infobases" "$count" bench_ib_ bench)
address="host=127.0.0.1 port=$IDSCOUT_TEST_PG_PORT user=bench"
export PGPASSWORD=bench
jobs_default=$("$build/idscout-scan" --help | sed -n 's/.*default: four per processor, at most \([0-9]*\).*/\1/p')
[ -n "$jobs_default" ] || jobs_default=16
nproc_jobs=$((4 * $(nproc)))
[ "$nproc_jobs" -lt "$jobs_default" ] && jobs_default=$nproc_jobs

log="$IDSCOUT_TEST_PG_SOCKET/server.log"
# Statements and connections of one run, per infobase, from the server's log.
counted() {  # application-name command...
  application=$1
  shift
  psql -X -q -d "$admin" -c "ALTER SYSTEM SET log_statement = 'all'" -c "ALTER SYSTEM SET log_connections = on" \
    -c "ALTER SYSTEM SET log_line_prefix = '%a|%d|'" -c "SELECT pg_reload_conf()" >/dev/null
  sleep 1
  start=$(wc -l <"$log")
  "$@" >/dev/null
  sleep 1
  psql -X -q -d "$admin" -c "ALTER SYSTEM RESET log_statement" -c "ALTER SYSTEM RESET log_connections" \
    -c "SELECT pg_reload_conf()" >/dev/null
  tail -n +"$((start + 1))" "$log" >"$IDSCOUT_TEST_PG_SOCKET/run.log"
  statements=$(grep -c "^$application|bench_ib_[0-9]*|LOG:  \(statement\|execute\)" "$IDSCOUT_TEST_PG_SOCKET/run.log" || true)
  connections=$(grep -c "|bench_ib_[0-9]*|LOG:  connection authorized" "$IDSCOUT_TEST_PG_SOCKET/run.log" || true)
  echo "$application: $(echo "scale=2; $statements / $count" | bc) statements and $(echo "scale=2; $connections / $count" | bc) connections per infobase"
}
counted idscout-scan "$build/idscout-scan" --no-progress --format json "$address"
counted server_floor "$build/server_floor" "$address application_name=server_floor" "$jobs_default" "$metadata"
identified=$("$build/idscout-scan" --no-progress --format tsv "$address" | grep -c "	identified	" || true)
echo "idscout-scan identifies $identified of $count infobases"

now() { date +%s.%N; }
timed() {
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  echo "$(now) - $start" | bc
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
scratch="$IDSCOUT_TEST_PG_SOCKET/times"
mkdir -p "$scratch"
for jobs in "$jobs_default" 1; do
  echo "== $count infobases, $jobs job(s)"
  : >"$scratch/scan"; : >"$scratch/floor"; : >"$scratch/ratio"
  timed "$build/idscout-scan" --no-progress -j "$jobs" "$address" >/dev/null
  timed "$build/server_floor" "$address" "$jobs" "$metadata" >/dev/null
  r=0
  while [ $r -lt "$runs" ]; do
    s=$(timed "$build/idscout-scan" --no-progress -j "$jobs" "$address")
    f=$(timed "$build/server_floor" "$address" "$jobs" "$metadata")
    echo "$s" >>"$scratch/scan"; echo "$f" >>"$scratch/floor"
    echo "$s / $f" | bc -l >>"$scratch/ratio"
    echo "run $((r + 1)): idscout-scan ${s}s, floor ${f}s"
    r=$((r + 1))
  done
  echo "median: idscout-scan $(median <"$scratch/scan")s, floor $(median <"$scratch/floor")s, scan / floor $(median <"$scratch/ratio" | cut -c1-5)"
done
