#!/usr/bin/env bash
# inhibit_test.sh INHIBIT_RULES
#
# The inhibition rules under contrib/alertmanager against a real Alertmanager on loopback: the
# alerts that one problem raises together are sent to it with amtool, and only the alert that
# names the problem may stay uninhibited. Alerts of another cluster or another object stay.
set -euo pipefail

rules=$1
scratch=$(mktemp -d /tmp/morvane-inhibit.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

{
  printf 'route:\n  receiver: nowhere\nreceivers:\n  - name: nowhere\n'
  cat "$rules"
} >"$scratch/alertmanager.yml"
amtool check-config "$scratch/alertmanager.yml" >"$scratch/check.out" ||
  { cat "$scratch/check.out" >&2; echo "FAIL: the rules do not load" >&2; exit 1; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
prometheus-alertmanager --config.file="$scratch/alertmanager.yml" \
  --storage.path="$scratch/data" --web.listen-address="127.0.0.1:$port" \
  --cluster.listen-address= >"$scratch/alertmanager.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  curl -sf "$url/-/ready" >/dev/null && break
  sleep 0.2
done
curl -sf "$url/-/ready" >/dev/null || { cat "$scratch/alertmanager.log" >&2; exit 1; }

# One alert a line: its labels as amtool takes them.
alerts=(
  # An unmanaged resource that failed: blocked, failed, INFINITY fail count.
  "alertname=PacemakerResourceBlocked job=ha resource=db node=beta"
  "alertname=PacemakerResourceFailed job=ha resource=db node=beta"
  "alertname=PacemakerFailCountInfinite job=ha resource=db node=beta"
  # A start that failed: failed and INFINITY fail count.
  "alertname=PacemakerResourceFailed job=ha resource=web node=alpha"
  "alertname=PacemakerFailCountInfinite job=ha resource=web node=alpha"
  # Another resource, and the same names in another cluster: not the same problem.
  "alertname=PacemakerFailCountInfinite job=ha resource=nfs node=beta"
  "alertname=PacemakerFailCountInfinite job=ha2 resource=db node=beta"
  # A node down: its votes and its DRBD peers are missing too.
  "alertname=PacemakerNodeOffline job=ha node=gamma"
  "alertname=CorosyncVotesMissing job=ha"
  "alertname=DrbdPeerDisconnected job=ha resource=r0 volume=0"
  # An exporter that does not answer collects nothing; another one fails DRBD on its own.
  "alertname=MorvaneTargetDown job=ha instance=n2:8080"
  "alertname=MorvaneScrapeFailing job=ha instance=n2:8080 collector=drbd"
  "alertname=MorvaneScrapeFailing job=ha instance=n1:8080 collector=drbd"
)
for alert in "${alerts[@]}"; do
  # shellcheck disable=SC2086
  amtool --alertmanager.url="$url" alert add $alert
done

want="PacemakerResourceBlocked job=ha node=beta resource=db
PacemakerResourceFailed job=ha node=alpha resource=web
PacemakerFailCountInfinite job=ha node=beta resource=nfs
PacemakerFailCountInfinite job=ha2 node=beta resource=db
PacemakerNodeOffline job=ha node=gamma
MorvaneTargetDown instance=n2:8080 job=ha
MorvaneScrapeFailing collector=drbd instance=n1:8080 job=ha"
want=$(sort <<<"$want")

# The alerts shown by default are those neither silenced nor inhibited.
shown() {
  amtool --alertmanager.url="$url" -o json alert query |
    jq -r '.[] | .labels | [.alertname] + ([to_entries[] | select(.key != "alertname")
           | "\(.key)=\(.value)"] | sort) | join(" ")' | sort
}
got=
for _ in $(seq 50); do
  got=$(shown)
  [ "$got" = "$want" ] && break
  sleep 0.2
done
if [ "$got" != "$want" ]; then
  echo "FAIL: uninhibited alerts differ from one per problem:" >&2
  diff <(echo "$want") <(echo "$got") >&2 || true
  exit 1
fi
echo "PASS: one uninhibited alert per problem (${#alerts[@]} alerts sent)"
