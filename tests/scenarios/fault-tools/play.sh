#!/bin/sh
# play.sh TOOL [ARGS...]: plays the cluster tool TOOL with the healthy node's output, unless the
# file /run/fault/TOOL names a fault for it. The fault tests write and remove those files while
# the exporter runs. A fault is a word and an optional argument:
#   hang-once    the first run hangs, with a helper process of its own (pids in TOOL.pids);
#                later runs answer normally
#   killed       ends by SIGKILL
#   big BYTES    prints BYTES of text lines that mean nothing to any parser
#   garbage      prints bytes that are neither text nor any tool's format
#   bad-utf8 W   the normal output with every W made invalid UTF-8
#   slow         waits between 0 and 2.4 seconds (by pid) before answering
#   hang         every run hangs
#   daemon       starts a daemon in a session of its own that keeps standard output open (its
#                pid in TOOL.daemon), then answers normally and exits
#   endless      prints for ever (its pid in TOOL.pids)
#   slow-big B   waits a second, then prints B bytes of text lines
#   silent       answers normally, then closes its output and runs on (its pid in TOOL.pids)
#   gate         marks itself waiting (TOOL.waiting.PID), then answers once TOOL.go.PID exists
# While /run/fault exists, every run appends the tool's name to /run/fault/runs.
#   no-module    says on standard error that the DRBD kernel module is missing, exits 20
tool=$1
[ -d /run/fault ] && echo "$tool" >>/run/fault/runs
fixture="$SCENARIO_DIR/../healthy/tools/$tool.out"
fault= arg=
[ -r "/run/fault/$tool" ] && read -r fault arg <"/run/fault/$tool"
case "$fault" in
  hang-once)
    if mkdir "/run/fault/$tool.hung" 2>/dev/null; then
      sleep 1000 &
      echo "$$ $!" >"/run/fault/$tool.pids.new"
      mv "/run/fault/$tool.pids.new" "/run/fault/$tool.pids"
      wait
    fi ;;
  killed) kill -KILL $$ ;;
  big) yes 'nothing any parser knows, repeated' | head -c "$arg"; exit 0 ;;
  garbage) printf '\377\376\000<\001?xml>{"\200\\\n\033[31m\300\257<<]]>' ; exit 0 ;;
  bad-utf8) sed "s/$arg/$(printf '\377\376')/g" "$fixture"; exit 0 ;;
  no-module) echo "Could not connect to 'drbd' generic netlink family" >&2; exit 20 ;;
  slow) sleep "$(($$ % 25 / 10)).$(($$ % 10))" ;;
  hang) sleep 1000 & wait ;;
  daemon)
    setsid sleep 1000 &
    echo "$!" >"/run/fault/$tool.daemon" ;;
  endless)
    echo "$$" >"/run/fault/$tool.pids"
    exec yes 'nothing any parser knows, repeated' ;;
  slow-big) sleep 1; yes 'nothing any parser knows, repeated' | head -c "$arg"; exit 0 ;;
  silent)
    echo "$$" >"/run/fault/$tool.pids.new"
    mv "/run/fault/$tool.pids.new" "/run/fault/$tool.pids"
    cat "$fixture"
    exec >&- 2>&-
    exec sleep 1000 ;;
  gate)
    : >"/run/fault/$tool.waiting.$$"
    while [ ! -e "/run/fault/$tool.go.$$" ]; do sleep 0.05; done ;;
esac
cat "$fixture"
