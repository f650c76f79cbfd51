#!/usr/bin/env bash
# Runs every fuzz target listed in BUILD_DIR/fuzz-targets.txt.
#   fuzz.sh BUILD_DIR smoke     a few seconds each on a copy of the seed corpus (the tree is untouched)
#   fuzz.sh BUILD_DIR SECONDS   SECONDS each, new inputs added to the corpus in the tree; FUZZ_JOBS
#                               targets at a time (default 2). Ends with a table of executions and
#                               coverage per target; logs and crash inputs stay in BUILD_DIR/fuzz-logs.
set -euo pipefail
build=$1
mode=${2:-smoke}
manifest="$build/fuzz-targets.txt"
[ -f "$manifest" ] || { echo "fuzz.sh: $manifest missing; run make fuzz-build" >&2; exit 1; }

binary_of() { find "$build" -type f -name "$1" -perm -u+x | head -n 1; }

smoke_one() {
  local name=$1 corpus=$2 bin scratch
  bin=$(binary_of "$name")
  [ -n "$bin" ] || { echo "fuzz.sh: binary $name not built" >&2; return 1; }
  scratch=$(mktemp -d)
  echo "fuzz smoke: $name"
  if ! "$bin" -max_total_time=3 -print_final_stats=0 "$scratch" "$corpus" >"$scratch.log" 2>&1; then
    cat "$scratch.log" >&2
    rm -rf "$scratch" "$scratch.log"
    return 1
  fi
  rm -rf "$scratch" "$scratch.log"
}

# One long run; the target's crash inputs land in the log directory.
long_one() {
  local name=$1 corpus=$2 seconds=$3 logs=$4 bin
  bin=$(binary_of "$name")
  [ -n "$bin" ] || { echo "fuzz.sh: binary $name not built" >&2; return 1; }
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$logs/$name-" \
    "$corpus" >"$logs/$name.log" 2>&1
}

if [ "$mode" = smoke ]; then
  status=0
  while read -r name corpus; do
    [ -n "$name" ] || continue
    smoke_one "$name" "$corpus" || status=1
  done <"$manifest"
  exit $status
fi

logs="$build/fuzz-logs"
mkdir -p "$logs"
export -f binary_of long_one
export build
status=0
grep -v '^$' "$manifest" |
  xargs -P "${FUZZ_JOBS:-2}" -L 1 bash -c 'long_one "$0" "$1" '"$mode $logs" || status=1

printf '%-20s %12s %8s %8s %s\n' target executions cov ft result
while read -r name _; do
  [ -n "$name" ] || continue
  log="$logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  result=clean
  grep -q -E '^==[0-9]+==ERROR|^SUMMARY: ' "$log" && result="FAILED (see $log)"
  printf '%-20s %12s %8s %8s %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done <"$manifest"
exit $status
