#!/usr/bin/env bash
# Installs the Debian packages needed to build and test morvane_exporter, the cluster software
# of the real-cluster test included: no test installs anything itself.
# Only missing packages are installed; a second run is a fast no-op.
# Works as root or through sudo. Another apt-get or dpkg holding the lock is waited for.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  # build
  cmake ninja-build g++ pkg-config make
  # libraries
  libboost-dev libre2-dev libyaml-cpp-dev libexpat1-dev nlohmann-json3-dev zlib1g-dev libfmt-dev
  # TLS (OpenSSL 3) and bcrypt (libcrypt) for the web configuration file
  libssl-dev libcrypt-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libprotobuf-dev protobuf-compiler
  # fuzzing and clang-tidy (clang 14 lacks std::source_location)
  clang-16 libclang-rt-16-dev clang-tidy-16 clang-format
  # end-to-end tests: real clients, the sandbox, the man page and shell completion checks,
  # the landing page in a browser, load tools for the benchmarks
  prometheus prometheus-alertmanager curl util-linux groff-base man-db zsh chromium wrk python3 jq
  # certificates and bcrypt hashes for the TLS and basic authentication tests
  openssl apache2-utils
  # packaging: the Debian package, its checks and the systemd unit check
  dpkg-dev fakeroot lintian systemd
  # the RPM and its checks; a static shell for the release binary's test in an empty root
  rpm rpmlint busybox-static
  # the real-cluster test and the run under the unit's hardening: the cluster's own daemons and
  # tools (their daemons are not started by the install, see below)
  corosync pacemaker pacemaker-cli-utils sbd drbd-utils resource-agents
  # the three-node test's second stack: a Debian 13 root, made once (debian13-root.sh)
  debootstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ] && { [ ${#missing[@]} -gt 0 ] || ! bash "$here/debian13-root.sh" --done; }; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]:-the Debian 13 root}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
if [ ${#missing[@]} -eq 0 ]; then
  "${sudo_cmd[@]}" bash "$here/debian13-root.sh"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
# Waits up to 10 minutes for another apt-get or dpkg to let go of the lock instead of failing.
apt=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)

# Package scripts must not start the daemons they install (corosync, pacemaker, sbd): a cluster
# running on a build machine would be someone else's to the real-cluster test. A policy-rc.d that
# answers 101 ("action forbidden") does that; one that was already there is left as it is.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod +x "$policy"
fi

# Lists that do not know a package yet (a fresh machine has none) are refreshed first.
for p in "${missing[@]}"; do
  if ! apt-cache show --no-all-versions "$p" >/dev/null 2>&1; then
    echo "install-deps: $p is not in the package lists: updating them" >&2
    "${apt[@]}" update
    break
  fi
done

echo "install-deps: installing ${missing[*]}" >&2
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
  # stale lists name package versions the mirror no longer has
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The three-node test's Debian 13 root, once; its check makes a second run a no-op.
"${sudo_cmd[@]}" bash "$here/debian13-root.sh"
