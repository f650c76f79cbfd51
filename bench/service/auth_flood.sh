#!/usr/bin/env bash
# How long a first login waits while another address floods wrong passwords:
#   64 connections from 127.0.0.2 send a wrong password over and over (basic auth, bcrypt cost 10),
#   while 127.0.0.1 logs in for the first time with one user after another (curl, time_total).
# Each binary runs in turns, so the machine's drift falls on all of them alike.
#   bench/service/auth_flood.sh BINARY [BINARY...]
#   BENCH_TURNS (3), BENCH_LOGINS per turn (5), BENCH_COST (10)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 1 ] || { echo "usage: $0 BINARY [BINARY...]" >&2; exit 2; }
port=${BENCH_PORT:-18992}
turns=${BENCH_TURNS:-3}
logins=${BENCH_LOGINS:-5}
cost=${BENCH_COST:-10}
work=$(mktemp -d)
pid=
flood=
trap 'stop; rm -rf "$work"' EXIT

hash=$(htpasswd -nbBC "$cost" x s3cret | cut -d: -f2)
{
  echo "basic_auth_users:"
  echo "  prometheus: $hash"
  for i in $(seq "$logins"); do echo "  fair$i: $hash"; done
} >"$work/web.yml"
printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: %s/exporter.log\n' "$port" "$work" \
  >"$work/config.yaml"

cat >"$work/flood.py" <<'PY'
import base64, socket, sys, threading
port = int(sys.argv[1])
request = ("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Basic %s\r\n\r\n"
           % base64.b64encode(b"prometheus:wrong").decode()).encode()
def attack():
    while True:
        try:
            s = socket.socket()
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", port))
            s.sendall(request)
            while s.recv(65536):
                pass
            s.close()
        except OSError:
            pass
for _ in range(64):
    threading.Thread(target=attack, daemon=True).start()
threading.Event().wait()
PY

start() {
  tests/e2e/sandbox.sh --file "/etc/tavix-exporter/morvane-exporter.yaml=$work/config.yaml" \
    --file "/etc/tavix-exporter/web.yml=$work/web.yml" demo -- \
    "$1" --web.config.file=/etc/tavix-exporter/web.yml >"$work/stdout" 2>&1 &
  pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.05; done
}
stop() {
  if [ -n "$flood" ]; then kill "$flood" 2>/dev/null || true; wait "$flood" 2>/dev/null || true; flood=; fi
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; fi
}

for t in $(seq "$turns"); do
  for binary in "$@"; do
    start "$binary"
    python3 "$work/flood.py" "$port" &
    flood=$!
    sleep 3  # the flood's queue fills
    times=()
    for i in $(seq "$logins"); do
      # A fresh process remembers no login: each one here is a first one.
      times+=("$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -u "fair$i:s3cret" \
        "http://127.0.0.1:$port/healthz")")
    done
    echo "turn $t $binary: ${times[*]}"
    stop
  done
done
