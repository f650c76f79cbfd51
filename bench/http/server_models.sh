#!/usr/bin/env bash
# The two shapes a server can take under a flood of 2,000 connections that trickle their request
# head a byte a second and reopen at once what is closed: http_echo_server (the exporter's server,
# one thread per connection) and http_async_server (one Asio event loop), in turns, each with no
# connection limit and with a limit of 100, both with a 30 s header timeout. During each flood a
# new client asks for "/" every 1.25 s for 45 s (36 probes, curl with a 5 s limit); the line gives
# the probes answered within 1 s, the median and slowest probe, the most threads and RSS seen, the
# server's CPU time over the flood, and the connections the server closed.
#   bench/http/server_models.sh [BUILD_DIR]      (default build-bench; BENCH_TURNS, default 2)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-bench}")
port=${BENCH_PORT:-18997}
turns=${BENCH_TURNS:-2}
for bin in http_echo_server http_async_server http_slow_clients; do
  [ -x "$build/bench/http/$bin" ] || { echo "server_models.sh: $bin missing in $build" >&2; exit 1; }
done
work=$(mktemp -d)
server='' flood=''
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$flood" ] && wait "$flood" 2>/dev/null || true
  [ -n "$server" ] && { kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  server='' flood=''
}
trap 'cleanup; rm -rf "$work"' EXIT
ulimit -n 8192

field() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
# utime + stime of a process, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# run SERVER LIMIT
run() {
  local name=$1 limit=$2
  "$build/bench/http/$name" "127.0.0.1:$port" "$limit" 30 >"$work/server.out" &
  server=$!
  until grep -q '^listening' "$work/server.out" 2>/dev/null; do sleep 0.01; done
  local rss0 threads0 cpu0
  rss0=$(field "$server" VmRSS) threads0=$(field "$server" Threads) cpu0=$(cpu "$server")
  rm -f "$work/hold"
  mkfifo "$work/hold"
  "$build/bench/http/http_slow_clients" "127.0.0.1:$port" 2000 trickle <"$work/hold" >"$work/flood.out" &
  flood=$!
  exec 3>"$work/hold"
  until grep -q '^ready' "$work/flood.out"; do sleep 0.1; done
  sleep 5
  local answered=0 threads=$threads0 rss=$rss0 times=()
  for _ in $(seq 36); do
    local out code time
    out=$(curl -s -o /dev/null --max-time 5 -w '%{http_code} %{time_total}' "http://127.0.0.1:$port/" || true)
    code=${out%% *} time=${out##* }
    times+=("$time")
    [ "$code" = 200 ] && awk -v t="$time" 'BEGIN { exit !(t < 1) }' && answered=$((answered + 1))
    threads=$(( $(field "$server" Threads) > threads ? $(field "$server" Threads) : threads ))
    rss=$(( $(field "$server" VmRSS) > rss ? $(field "$server" VmRSS) : rss ))
    sleep 1.25
  done
  local used=$(( $(cpu "$server") - cpu0 ))
  local closed
  closed=$(tail -1 "$work/flood.out")
  cleanup
  printf '%-18s limit %-4s %2d/36 within 1 s, median %s s, slowest %s s; threads %s -> %s; RSS %s -> %s kB; CPU %.1f s; %s\n' \
    "$name" "$limit" "$answered" \
    "$(printf '%s\n' "${times[@]}" | sort -g | sed -n 18p)" \
    "$(printf '%s\n' "${times[@]}" | sort -g | tail -1)" \
    "$threads0" "$threads" "$rss0" "$rss" "$(awk -v u="$used" -v t="$(getconf CLK_TCK)" 'BEGIN { print u / t }')" "$closed"
}

echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for turn in $(seq "$turns"); do
  for limit in 0 100; do
    for name in http_echo_server http_async_server; do
      run "$name" "$limit"
    done
  done
done
