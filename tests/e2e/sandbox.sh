#!/usr/bin/env bash
# sandbox.sh [--file DEST=SRC]... SCENARIO -- COMMAND [ARGS...]
#
# Runs COMMAND in a private mount namespace that shows a simulated cluster node instead of the
# real one: /etc gets a throw-away overlay (the machine's exporter configuration, /etc/sysconfig
# and /etc/default, where the SBD file lives, hidden), /usr/sbin (and so /sbin) and /run (and so
# /var/run) start empty.
# The real machine is never changed.
#
# SCENARIO is a directory (or a name under tests/scenarios) holding:
#   etc/...            files copied onto /etc (etc/tavix-exporter/morvane-exporter.yaml,
#                      etc/sysconfig/sbd or etc/default/sbd)
#   run/...            files copied onto /run (run/drbd/splitbrain/drbd-split-brain-detected-r0-0)
#   tools/NAME.out     makes a fake /usr/sbin/NAME that prints this file; optional NAME.status
#                      (exit status, default 0) and NAME.sleep (seconds to wait first)
#   tools/NAME         an executable script installed as /usr/sbin/NAME as it is; it finds its
#                      fixtures through $SCENARIO_DIR
# --file DEST=SRC copies SRC to DEST inside the namespace after the scenario (e.g. a generated
# configuration file). When SANDBOX_CALLS names a file, every fake tool appends its name and
# arguments to it. As root it uses a mount namespace; otherwise an unprivileged user namespace.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private -- "$0" --inside "$@"
  fi
  if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "sandbox.sh: not root, and this kernel refuses unprivileged user namespaces" \
         "(see sysctl kernel.unprivileged_userns_clone); run as root" >&2
    exit 1
  fi
  exec unshare --user --map-root-user --mount --propagation private -- "$0" --inside "$@"
fi
shift

files=()
while [ "${1:-}" = "--file" ]; do files+=("$2"); shift 2; done
scenario=${1:?usage: sandbox.sh [--file DEST=SRC]... SCENARIO -- COMMAND}
shift
[ "${1:-}" = "--" ] && shift
[ -d "$scenario" ] || scenario="$here/../scenarios/$scenario"
[ -d "$scenario" ] || { echo "sandbox.sh: no scenario $1" >&2; exit 1; }
scenario=$(cd "$scenario" && pwd)

work=$(mktemp -d /tmp/morvane-sandbox.XXXXXX)
mount -t tmpfs -o mode=0700 sandbox "$work"
mkdir -p "$work/upper" "$work/work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/upper,workdir=$work/work" /etc
# Empty mounts hide the machine's exporter configuration and SBD files: removing them through the
# overlay fails in an unprivileged user namespace, whose root does not own the lower /etc.
for dir in /etc/tavix-exporter /etc/sysconfig /etc/default; do
  if [ -d "$dir" ]; then mount -t tmpfs -o mode=0755 sandbox-etc "$dir"; fi
done
mount -t tmpfs -o mode=0755 sandbox-sbin /usr/sbin
mount -t tmpfs -o mode=0755 sandbox-run /run
mount -t tmpfs -o mode=0755 sandbox-log /var/log

[ -d "$scenario/etc" ] && cp -a "$scenario/etc/." /etc/
[ -d "$scenario/run" ] && cp -a "$scenario/run/." /run/

if [ -d "$scenario/tools" ]; then
  for f in "$scenario"/tools/*; do
    name=$(basename "$f")
    case "$name" in
      *.out)
        tool=${name%.out}
        status=$(cat "$scenario/tools/$tool.status" 2>/dev/null || echo 0)
        pause=$(cat "$scenario/tools/$tool.sleep" 2>/dev/null || echo 0)
        cat >"/usr/sbin/$tool" <<SCRIPT
#!/bin/sh
[ -n "\${SANDBOX_CALLS:-}" ] && echo "$tool \$*" >>"\$SANDBOX_CALLS"
[ "$pause" != 0 ] && sleep $pause
cat '$f'
exit $status
SCRIPT
        chmod 0755 "/usr/sbin/$tool" ;;
      *.status|*.sleep) ;;
      *) [ -x "$f" ] && install -m 0755 "$f" "/usr/sbin/$name" ;;
    esac
  done
fi

for spec in "${files[@]}"; do
  dest=${spec%%=*}
  mkdir -p "$(dirname "$dest")"
  cp "${spec#*=}" "$dest"
done

export SCENARIO_DIR=$scenario
exec "$@"
