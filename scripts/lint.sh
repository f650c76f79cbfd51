#!/usr/bin/env bash
# Usage: lint.sh BUILD_DIR [FILES]
#
# Runs clang-tidy 16 with the checked-in .clang-tidy over the source files under src/ (or those
# whose path from the top of the tree matches the regular expression FILES, e.g.
# 'src/platform/text/.*'), as the build in BUILD_DIR compiles them: its compile_commands.json,
# and the headers it generates must exist. Files run in parallel, JOBS at a time (all cores by
# default); any finding fails the run.
set -euo pipefail

build="${1:?usage: lint.sh BUILD_DIR [FILES]}"
files="${2:-src/.*\.cpp}"
root="$(cd "$(dirname "$0")/.." && pwd)"
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json" >&2; exit 1; }

# -quiet leaves out the counts of findings suppressed in library headers. The commands are
# g++'s, whose own warning options clang does not all know: not clang-tidy's business.
run-clang-tidy-16 -quiet -extra-arg=-Wno-unknown-warning-option -j "${JOBS:-$(nproc)}" \
  -p "$build" "^$root/$files\$"
