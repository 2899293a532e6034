#!/bin/sh
# The file-share benchmark: each identification benchmark input (the 8.2.14.0
# and 8.3.8.0 databases of 10,000 tables, their descriptions spaced as in a
# database in use and scattered as after restructurings, those of 8.3.8.0 on
# pages of 8 KiB as in real bases and once on pages of 4 KiB, the classic
# configuration file of 20,000 files, the nested one of format below 100)
# identified by idscout
# locally and through a model of a file share (bench/share_model: a FUSE
# passthrough that answers each request after LATENCY_US microseconds and
# carries reads at BANDWIDTH_MBS megabytes a second, behind the kernel's page
# cache and read-ahead), side by side; then idscout-scan over a folder of 200
# generated small databases and configuration files, locally and on the
# share, at its default number of jobs and at a few others. Every run on the
# share has a fresh mount, so nothing is cached; local runs follow one
# warm-up and read from the system's page cache. Prints the median wall time
# of RUNS runs, local and on the share, and the read requests and bytes the
# share served (medians too), and checks that both give the same answer.
# Beside each input it prints its wire floor: the distinct 4 KiB pages that
# the floor program's reads touch (bench/floor.cpp, run here on the input),
# which a client caching whole pages must fetch at least, carried at the
# share's bandwidth; and the goal for the cost of the share, 1.3 times that
# floor plus 0.05 s.
# Mounts a file system: run it as root, on a machine with /dev/fuse. It is a
# benchmark, not a test.
# Usage: [SCAN_JOBS="default 1 2 8 16"] [SHARE_INPUTS="8.3.8.0.1CD ..."] bench/share_benchmark.sh [build-folder] [runs] [tool-folder...]
#   SCAN_JOBS: the job counts of the idscout-scan runs (empty: none)
#   SHARE_INPUTS: the identification inputs measured, by file name (default: all)
#   build-folder: configured with -DIDSCOUT_BENCHMARKS=ON where libfuse3 is
#     found (default build-bench); the share model and the inputs come from it
#   tool-folder: a folder of the idscout and idscout-scan measured (default:
#     build-folder); with several (a build of older code beside this one),
#     their runs alternate, A B A B ..., and each gets its row
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-3}
shift 2 2>/dev/null || shift $#
tools=${*:-$build}
latency=${LATENCY_US:-500}
bandwidth=${BANDWIDTH_MBS:-110}
if [ "$(id -u)" != 0 ]; then echo "share_benchmark: mounting needs root" >&2; exit 1; fi
if [ ! -e /dev/fuse ]; then echo "share_benchmark: no /dev/fuse on this machine" >&2; exit 1; fi
cmake --build "$build" --target idscout idscout-scan make_scan_tree make_share_inputs share_model floor >/dev/null

# The inputs lie on a disk, not in memory: the share model reads them as a
# file server reads its disk (from its own cache once read).
scratch="$(mktemp -d /var/tmp/share-benchmark.XXXXXX)"
mnt="$scratch/share"
mkdir "$mnt"
cleanup() {
  if mountpoint -q "$mnt"; then fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
"$build/make_share_inputs" "$scratch/inputs"
"$build/make_scan_tree" "$scratch/inputs/scan" 200

now() { date +%s.%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Mounts the share afresh, its counts going to $scratch/stats.
mount_share() {
  rm -f "$scratch/stats"
  "$build/share_model" "$scratch/inputs" "$mnt" --latency-us="$latency" --bandwidth-mbs="$bandwidth" \
    --stats="$scratch/stats" -o ro,fsname=share_model,max_threads=64
}
# Unmounts it and waits for its counts.
unmount_share() {
  fusermount3 -u "$mnt"
  i=0
  while [ ! -s "$scratch/stats" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}
stat_of() { awk -v k="$1" '$1 == k { print $2 }' "$scratch/stats"; }

# Runs "$@" with its output to $scratch/out; prints the wall seconds.
timed() {
  start=$(now)
  "$@" >"$scratch/out" 2>&1 || true
  echo "$(now) - $start" | bc
}

# The pages the floor program's reads of input FILE touch (see above).
floor_pages() { "$build/floor" "$scratch/inputs/$1" | sed -n 's/.* pages=\([0-9]*\) .*/\1/p'; }

# measure NAME PAGES PROGRAM ARGUMENT...: runs each tool folder's PROGRAM with
# the arguments, in which @ stands for the inputs' folder, locally then on the
# share; the folders' runs alternate. PAGES is the input's floor in pages, or
# - where it has none.
measure() {
  name=$1; pages=$2; program=$3; shift 3
  local_args=$(echo "$*" | sed "s|@|$scratch/inputs|g")
  share_args=$(echo "$*" | sed "s|@|$mnt|g")
  n=0
  for t in $tools; do
    n=$((n + 1))
    : >"$scratch/local.$n"; : >"$scratch/remote.$n"; : >"$scratch/requests.$n"; : >"$scratch/bytes.$n"
    timed "$t/$program" $local_args >/dev/null  # warm-up
    sed "s|$scratch/inputs|@|g" "$scratch/out" >"$scratch/local-answer.$n"
  done
  r=0
  while [ $r -lt "$runs" ]; do
    n=0
    for t in $tools; do
      n=$((n + 1))
      timed "$t/$program" $local_args >>"$scratch/local.$n"
      mount_share
      timed "$t/$program" $share_args >>"$scratch/remote.$n"
      sed "s|$mnt|@|g" "$scratch/out" >"$scratch/share-answer"
      unmount_share
      stat_of read_requests >>"$scratch/requests.$n"
      echo "$(stat_of read_bytes) / 1000000" | bc -l >>"$scratch/bytes.$n"
      if ! cmp -s "$scratch/local-answer.$n" "$scratch/share-answer" ||
         ! cmp -s "$scratch/local-answer.1" "$scratch/local-answer.$n"; then
        echo "share_benchmark: $name answers differently ($t)" >&2
      fi
    done
    r=$((r + 1))
  done
  if [ "$pages" = - ]; then
    floor="-"; goal="-"; needed="-"
  else
    floor=$(printf '%.3f s' "$(echo "$pages * 4096 / ($bandwidth * 1000000)" | bc -l)")
    goal=$(printf '%.3f s' "$(echo "1.3 * $pages * 4096 / ($bandwidth * 1000000) + 0.05" | bc -l)")
    needed=$(printf '%.1f MB' "$(echo "$pages * 4096 / 1000000" | bc -l)")
  fi
  n=0
  for t in $tools; do
    n=$((n + 1))
    l=$(median <"$scratch/local.$n"); s=$(median <"$scratch/remote.$n")
    printf '| %s | %s | %.3f s | %.3f s | %.3f s | %s | %s | %d | %.1f MB | %s |\n' "$name" "$t" "$l" "$s" \
      "$(echo "$s - $l" | bc -l)" "$floor" "$goal" "$(median <"$scratch/requests.$n")" \
      "$(median <"$scratch/bytes.$n")" "$needed"
  done
}

echo "share: ${latency} us a request, ${bandwidth} MB/s; $runs runs each; $(nproc) processors"
echo "| input | tools | local | on the share | share - local | wire floor | goal | read requests | bytes over the wire | needed pages |"
echo "|---|---|---|---|---|---|---|---|---|---|"
while IFS='|' read -r file name; do
  case " ${SHARE_INPUTS:-$file} " in *" $file "*) ;; *) continue ;; esac
  measure "$name" "$(floor_pages "$file")" idscout "@/$file" </dev/null
done <<'EOF'
8.2.14.0.1CD|8.2.14.0 database, 4 KiB pages, 10,000 tables
8.2.14.0-scattered.1CD|8.2.14.0 database, 4 KiB pages, scattered
8.3.8.0.1CD|8.3.8.0 database, 8 KiB pages, 10,000 tables
8.3.8.0-scattered.1CD|8.3.8.0 database, 8 KiB pages, scattered
8.3.8.0-4096.1CD|8.3.8.0 database, 4 KiB pages, 10,000 tables
classic.cf|classic .cf, 20,000 files
nested.cf|nested .cf (format below 100)
EOF
for jobs in ${SCAN_JOBS-default 1 2 8 16}; do
  if [ "$jobs" = default ]; then
    measure "idscout-scan, 200 files, default jobs" - idscout-scan --no-progress --format tsv @/scan
  else
    measure "idscout-scan, 200 files, -j $jobs" - idscout-scan --no-progress --format tsv -j "$jobs" @/scan
  fi
done
