#!/usr/bin/env bash
# Runs every fuzz target listed in BUILD_DIR/fuzz-targets.txt.
#   fuzz.sh BUILD_DIR smoke     a few seconds each on a copy of the seed corpus (the tree is untouched)
#   fuzz.sh BUILD_DIR SECONDS   SECONDS each, new inputs added to the corpus in the tree
set -euo pipefail
build=$1
mode=${2:-smoke}
manifest="$build/fuzz-targets.txt"
[ -f "$manifest" ] || { echo "fuzz.sh: $manifest missing; run make fuzz-build" >&2; exit 1; }

status=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  bin=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz.sh: binary $name not built" >&2; status=1; continue; }
  if [ "$mode" = smoke ]; then
    scratch=$(mktemp -d)
    echo "fuzz smoke: $name"
    if ! "$bin" -max_total_time=3 -print_final_stats=0 "$scratch" "$corpus" >"$scratch.log" 2>&1; then
      cat "$scratch.log" >&2; status=1
    fi
    rm -rf "$scratch" "$scratch.log"
  else
    echo "fuzzing $name for ${mode}s"
    mkdir -p "$corpus"
    "$bin" -max_total_time="$mode" -print_final_stats=1 "$corpus" || status=1
  fi
done <"$manifest"
exit $status
