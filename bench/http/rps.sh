#!/bin/sh
# Whole-process figures of the HTTP server on loopback: requests per second over keep-alive with
# 1 and 32 connections (wrk, about 5 s each), and the server's resident memory and threads with
# 1,000 idle keep-alive connections. Builds nothing: configure with -DMORVANE_BENCH=ON and build
# first (`make bench` does both).
#
#   bench/http/rps.sh [build-dir]        (default: build-bench)
set -eu

build=${1:-build-bench}
server_bin=$build/bench/http/http_echo_server
clients_bin=$build/bench/http/http_idle_clients
idle=1000

command -v wrk >/dev/null || { echo "rps.sh: wrk is missing (Debian package wrk)" >&2; exit 1; }
for bin in "$server_bin" "$clients_bin"; do
  [ -x "$bin" ] || { echo "rps.sh: $bin is missing: build $build first" >&2; exit 1; }
done
# Both sides hold one descriptor per idle connection.
ulimit -n 4096 2>/dev/null || true

tmp=$(mktemp -d)
server=''
clients=''
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$clients" ] && kill "$clients" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# Waits up to 30 s for a line starting with $2 in file $1.
await_line() {
  i=0
  until grep -q "^$2" "$1" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 300 ] || { echo "rps.sh: no '$2' line in $1" >&2; exit 1; }
    sleep 0.1
  done
}
status_field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server/status"; }

"$build/bench/http/http_echo_server" 127.0.0.1:0 >"$tmp/server.out" &
server=$!
await_line "$tmp/server.out" listening
address=$(sed -n 's/^listening //p' "$tmp/server.out")
echo "server $address: RSS at start $(status_field VmRSS) kB, threads $(status_field Threads)"

for connections in 1 32; do
  threads=$((connections < 2 ? 1 : 2))
  wrk -t"$threads" -c"$connections" -d5s "http://$address/" >"$tmp/wrk.out"
  rate=$(awk '/^Requests\/sec:/ { print $2 }' "$tmp/wrk.out")
  latency=$(awk '$1 == "Latency" { print $2; exit }' "$tmp/wrk.out")
  errors=$(awk '/Non-2xx|Socket errors/' "$tmp/wrk.out")
  echo "keep-alive, $connections connection(s): $rate requests/s, mean latency $latency${errors:+ ($errors)}"
done
echo "after load: RSS $(status_field VmRSS) kB, threads $(status_field Threads)"

mkfifo "$tmp/hold"
"$clients_bin" "$address" "$idle" <"$tmp/hold" >"$tmp/clients.out" &
clients=$!
exec 3>"$tmp/hold"  # the clients hold their connections until this closes
await_line "$tmp/clients.out" ready
echo "$idle idle keep-alive connections: RSS $(status_field VmRSS) kB, threads $(status_field Threads)"
exec 3>&-
wait "$clients"
clients=''
