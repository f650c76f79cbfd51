#!/usr/bin/env bash
# unit_web_config.sh PROGRAM
#
# The exporter as its unit runs it, with a web configuration file: on the demo scenario, under
# what tests/cluster/harden.sh reproduces of the unit's sandbox (read-only system, its
# capabilities, no new privileges), with the file, a certificate and a key readable by root only
# under /etc/tavix-exporter. It must answer over TLS with basic authentication, refuse a wrong
# password, and stop with status 0. Needs root (exit 77: skipped).
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: the unit's sandbox needs root"; exit 77; }
work=$(mktemp -d /tmp/morvane-unit-web.XXXXXX)
# The fake tools read the scenario while the unit's private /tmp and empty home directories hide
# the source tree, wherever the checkout lives: they get a copy on /dev/shm, which stays visible.
scenario=$(mktemp -d /dev/shm/morvane-unit-web.XXXXXX)
cp -a "$root/tests/scenarios/demo/." "$scenario/"
cgroup=/sys/fs/cgroup/devices/morvane-unit-web-$$
pid=
cleanup() {
  [ -n "$pid" ] && { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rmdir "$cgroup" 2>/dev/null || true
  rm -rf "$work" "$scenario"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/stderr" >&2 || true; exit 1; }

cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=unit-ca \
  -keyout ca.key -out ca.crt 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=node \
  -CA ca.crt -CAkey ca.key -addext subjectAltName=IP:127.0.0.1 -keyout tls.key -out tls.crt 2>/dev/null
chmod 0600 tls.key
printf 'tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\nbasic_auth_users:\n  prometheus: %s\n' \
  "$(htpasswd -nbBC 10 prometheus right-password | cut -d: -f2)" >web-config.yml
chmod 0600 web-config.yml
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
unit=$root/packaging/morvane-exporter.service.in
mkdir logs
printf 'address: 127.0.0.1\nport: %s\nlog:\n  log_path: /var/log/%s/exporter.log\n' "$port" \
  "$(sed -n 's/^LogsDirectory=//p' "$unit")" >morvane-exporter.yaml

cd "$root"
files=()
for f in morvane-exporter.yaml web-config.yml tls.crt tls.key; do
  files+=(--file "/etc/tavix-exporter/$f=$work/$f")
done
bash tests/e2e/sandbox.sh "${files[@]}" "$scenario" -- bash tests/cluster/harden.sh "$unit" "$work/logs" \
  "$cgroup" "$program" --web.config.file=/etc/tavix-exporter/web-config.yml \
  >"$work/stdout" 2>"$work/stderr" &
pid=$!
url=https://127.0.0.1:$port
for _ in $(seq 400); do
  curl -s -o /dev/null --cacert "$work/ca.crt" -u prometheus:right-password "$url/healthz" && break
  kill -0 "$pid" 2>/dev/null || fail "the exporter ended"
  sleep 0.05
done
body=$(curl -sS --cacert "$work/ca.crt" -u prometheus:right-password "$url/metrics") ||
  fail "no metrics over TLS"
grep -q '^morvane_scrape_success{collector="morvane"} 1$' <<<"$body" ||
  fail "the scrape over TLS did not succeed: $(grep morvane_scrape_success <<<"$body")"
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/ca.crt" -u prometheus:wrong "$url/metrics")
[ "$code" = 401 ] || fail "a wrong password got $code"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the exporter stopped with status $status"
grep -q 'Unauthorized request' "$work/logs/exporter.log" || fail "the refusal is not in the log"
echo "PASS: under the unit's sandbox the exporter serves TLS with basic auth from /etc/tavix-exporter"
