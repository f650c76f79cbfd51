#!/usr/bin/env bash
# inside.sh NAME BUILD_DIR WORK PORT: the measurements of one scenario, run by system.sh inside
# the sandbox that shows it (its fake tools on /usr/sbin). NAME chooses the runs:
#   demo   overhead, RSS over many scrapes, 100 concurrent scrapes, throughput by clients
#   broad  overhead, RSS over 1,000 scrapes, peak of one scrape above idle
#   deep   overhead, peak of one scrape above idle
# BENCH_QUICK=1 shortens every run. Prints one "name: value" line per figure.
set -euo pipefail
name=$1 build=$2 work=$3 port=$4
quick=${BENCH_QUICK:-0}
binary=$build/morvane_exporter
url=http://127.0.0.1:$port/metrics
pid=
trap 'stop' EXIT
success='^morvane_scrape_success(\{[^}]*\})? 1$'
duration='^morvane_scrape_duration_seconds(\{[^}]*\})? '

# The fake tools append each call to this file; the direct runs below read it back.
export SANDBOX_CALLS=$work/$name.calls.log

start() {
  "$binary" >>"$work/$name.stdout" 2>>"$work/$name.stderr" &
  pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; do
    kill -0 "$pid" 2>/dev/null || { echo "exporter ended; see $work/$name.stderr" >&2; exit 1; }
    sleep 0.01
  done
  sleep 1
}
stop() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$pid/status"; }
scrapes() {  # scrapes N: N scrapes, 100 per keep-alive connection
  local left=$1
  while [ "$left" -gt 0 ]; do
    local batch=$((left < 100 ? left : 100))
    curl -sf -o /dev/null "$url?n=[1-$batch]"
    left=$((left - batch))
  done
}
pick() { if [ "$quick" = 1 ]; then echo "$1"; else echo "$2"; fi; }

start
echo "$name RSS idle: $(status_kb VmRSS) kB"
: >"$SANDBOX_CALLS"
curl -sf -o "$work/$name.body" "$url"
# Every call in its order: a tool the scrape runs twice (sbd, once per reading) runs twice here.
cp "$SANDBOX_CALLS" "$work/$name.calls"
echo "$name tool calls of one scrape: $(paste -sd ';' "$work/$name.calls")"
echo "$name metrics body: $(wc -c <"$work/$name.body") bytes, $(grep -vc '^#' "$work/$name.body") samples"
grep -Eq "$success" "$work/$name.body" ||
  echo "$name WARNING: the scrape did not succeed: $(grep '^morvane_scrape_success' "$work/$name.body")"

rounds=$(case $name in demo) pick 100 300 ;; broad) pick 10 100 ;; deep) pick 5 20 ;; esac)
"$build/bench/system/scrape_overhead" --port "$port" --calls "$work/$name.calls" --scrapes "$rounds" \
  --warmup 3 --pid "$pid" | sed "s/^/$name overhead: /"

case $name in
  demo | broad)
    total=$(if [ "$name" = demo ]; then pick 1000 10000; else pick 100 1000; fi)
    done=0
    for upto in $((total / 10)) $((total / 2)) "$total"; do
      scrapes $((upto - done))
      done=$upto
      echo "$name RSS after $done scrapes: $(status_kb VmRSS) kB"
    done
    ;;
esac
stop

# The peak of single scrapes (broad, deep) or of 100 concurrent ones (demo) on a fresh process.
start
idle=$(status_kb VmRSS)
echo "$name fresh process: RSS $idle kB, peak so far $(status_kb VmHWM) kB"
case $name in
  broad | deep)
    xml=$(($(stat -c %s "$SCENARIO_DIR/tools/crm_mon.out") + $(stat -c %s "$SCENARIO_DIR/tools/cibadmin.out")))
    curl -sf -o /dev/null "$url"
    peak=$(status_kb VmHWM)
    echo "$name one scrape: peak $peak kB, above idle $((peak - idle)) kB, tool XML $((xml / 1024)) kB," \
      "ratio $(awk -v p=$((peak - idle)) -v x="$xml" 'BEGIN {printf "%.2f", p * 1024 / x}')"
    ;;
  demo)
    # Thread count sampled while the scrapes run: how many were in flight at once.
    threads=$(status_kb Threads)
    (max=0; while kill -0 "$pid" 2>/dev/null; do
      t=$(awk '$1 == "Threads:" {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ "${t:-0}" -gt "$max" ] && { max=$t; echo "$max" >"$work/threads.max"; }
      sleep 0.002
    done) &
    sampler=$!
    mkdir -p "$work/concurrent"
    : >"$SANDBOX_CALLS"
    t0=$(date +%s%N)
    curl -s --no-progress-meter --parallel --parallel-immediate --parallel-max 100 "$url?n=[1-100]" \
      -o "$work/concurrent/#1"
    t1=$(date +%s%N)
    kill "$sampler"; wait "$sampler" 2>/dev/null || true
    complete=0
    for f in "$work"/concurrent/*; do
      grep -Eq "$duration" "$f" && grep -Eq "$success" "$f" &&
        complete=$((complete + 1))
    done
    durations=$(grep -Eh "$duration" "$work"/concurrent/* | sort -u | wc -l)
    echo "$name 100 concurrent scrapes: $complete complete with duration and success 1," \
      "$durations distinct durations, wall $(((t1 - t0) / 1000000)) ms," \
      "at most $(($(cat "$work/threads.max") - threads)) connection threads at once," \
      "$(wc -l <"$SANDBOX_CALLS") tool runs"
    echo "$name 100 concurrent scrapes: peak RSS $(status_kb VmHWM) kB, RSS after $(status_kb VmRSS) kB"
    seconds=$(pick 2 5)
    for clients in 1 2 4 16; do
      rps=$(wrk -t "$((clients < 2 ? 1 : 2))" -c "$clients" -d "${seconds}s" "$url" |
        awk '/Requests\/sec/ {print $2}')
      echo "$name throughput, $clients keep-alive clients: $rps scrapes/s"
    done
    echo "$name RSS after the throughput runs: $(status_kb VmRSS) kB, peak $(status_kb VmHWM) kB"
    ;;
esac
stop
