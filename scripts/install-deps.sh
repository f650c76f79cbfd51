#!/usr/bin/env bash
# Installs the Debian packages needed to build and test morvane_exporter.
# Only missing packages are installed; a second run is a fast no-op.
# Works as root or through sudo.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config make
  # libraries
  libboost-dev libre2-dev libyaml-cpp-dev libexpat1-dev nlohmann-json3-dev zlib1g-dev libfmt-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libprotobuf-dev protobuf-compiler
  # fuzzing and clang-tidy (clang 14 lacks std::source_location)
  clang-16 libclang-rt-16-dev clang-tidy-16 clang-format
  # end-to-end tests: real clients, the sandbox, the man page and shell completion checks,
  # the landing page in a browser, load tools for the benchmarks
  prometheus curl util-linux groff-base man-db zsh chromium wrk python3 jq
  # packaging: the Debian package, its checks and the systemd unit check
  dpkg-dev fakeroot lintian systemd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}" >&2
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
