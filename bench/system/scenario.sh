# shellcheck shell=bash
# Sourced by compare.sh and instructions.sh with their arguments BUILD_DIR SCENARIO BINARY...,
# `cd` at the top of the tree and $port set: sets $build, $name and $binaries (absolute paths),
# makes $work (removed on exit), the scenario's directory $dir (tests/scenarios/demo, or a
# synthetic cluster written by BUILD_DIR's synthetic_cluster) and $work/config.yaml, which the
# sandbox puts where the exporter reads its configuration.
build=$(realpath "$1")
name=$2
shift 2
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

dir=tests/scenarios/demo
if [ "$name" != demo ]; then
  dir=$work/$name
  "$build/bench/clusters/synthetic_cluster" "$name" "$dir"
fi
printf 'port: %s\nlog:\n  log_path: %s/exporter.log\n  level: info\n' "${port:?}" "$work" >"$work/config.yaml"
