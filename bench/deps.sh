#!/usr/bin/env bash
# Installs the tools that only the benchmarks use, when missing: hyperfine (timing of whole
# commands) and prometheus-node-exporter (the reference exporter measured beside ours).
# The node exporter's package would start its daemon; a temporary policy-rc.d forbids that, and
# any node_exporter the installation still started is stopped by its pid.
set -euo pipefail

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/prometheus-node-exporter ] || missing+=(prometheus-node-exporter)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

policy=/usr/sbin/policy-rc.d
saved=$(mktemp)
had_policy=false
if [ -e "$policy" ]; then
  had_policy=true
  cp -a "$policy" "$saved"
fi
before=$(pgrep -x prometheus-node || true)
cleanup() {
  if $had_policy; then
    "${sudo[@]}" cp -a "$saved" "$policy"
  else
    "${sudo[@]}" rm -f "$policy"
  fi
  rm -f "$saved"
  # Stop any node exporter that was not running before the installation.
  for pid in $(pgrep -x prometheus-node || true); do
    grep -qx "$pid" <<<"$before" || "${sudo[@]}" kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
printf '#!/bin/sh\n# Installed by bench/deps.sh for the time of one installation.\nexit 101\n' |
  "${sudo[@]}" tee "$policy" >/dev/null
"${sudo[@]}" chmod 0755 "$policy"

echo "bench/deps.sh: installing ${missing[*]}"
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi
