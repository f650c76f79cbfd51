#!/usr/bin/env bash
# docs_match_program.sh PROGRAM GENERATED_DIR
#
# The man page and completion scripts made at build time must be, byte for byte, what the
# program prints for --help-man, --completion-script-bash and --completion-script-zsh. The
# program only starts with its fixed configuration file, so it runs in the sandbox. The man page
# must also render without a warning, and the scripts must be valid shell.
set -euo pipefail

program=$1
generated=$2
here=$(cd "$(dirname "$0")" && pwd)
sandbox="$here/../e2e/sandbox.sh"
out=$(mktemp -d /tmp/morvane-docs.XXXXXX)
trap 'rm -rf "$out"' EXIT
failed=0

# The sandbox shows the program as "morvane_exporter", the name the installation gives it.
for pair in help-man:morvane_exporter.1 completion-script-bash:morvane_exporter.bash \
            completion-script-zsh:_morvane_exporter; do
  flag=${pair%%:*}
  file=${pair#*:}
  bash "$sandbox" --file "/usr/sbin/morvane_exporter=$program" empty -- \
    /usr/sbin/morvane_exporter "--$flag" >"$out/$file" 2>"$out/$file.err"
  if ! cmp "$generated/$file" "$out/$file"; then
    echo "FAIL: $generated/$file differs from the output of --$flag:" >&2
    diff "$generated/$file" "$out/$file" >&2 || true
    failed=1
  fi
done
if ! gzip -dc "$generated/morvane_exporter.1.gz" | cmp - "$generated/morvane_exporter.1"; then
  echo "FAIL: the compressed man page is not the man page" >&2
  failed=1
fi

warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$generated/morvane_exporter.1.gz" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "FAIL: the man page renders with warnings:" >&2
  echo "$warnings" >&2
  failed=1
fi
page=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$generated/morvane_exporter.1.gz" 2>/dev/null)
for option in --config --scrape_uri --use_ratelimit --collector.drbd --version; do
  grep -q -- "$option" <<<"$page" || { echo "FAIL: rendered man page lacks $option" >&2; failed=1; }
done
# The NAME line says what the program is; the sections after the options come from the README.
grep -Eq -- "morvane_exporter +- +Prometheus +exporter +for +one +node" <<<"$page" ||
  { echo "FAIL: rendered man page has no summary on its NAME line" >&2; failed=1; }
for text in "CONFIGURATION FILE" ENDPOINTS FILES METRICS morvane_scrape_collector_success \
            morvane_exporter_build_info process_resident_memory_bytes morvane_sbd_timeouts; do
  grep -q -- "$text" <<<"$page" || { echo "FAIL: rendered man page lacks $text" >&2; failed=1; }
done

bash -n "$generated/morvane_exporter.bash" || { echo "FAIL: bash script" >&2; failed=1; }
zsh -n "$generated/_morvane_exporter" || { echo "FAIL: zsh script" >&2; failed=1; }

[ "$failed" = 0 ] && echo "PASS: generated man page and completion scripts match the program"
exit "$failed"
