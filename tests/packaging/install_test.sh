#!/usr/bin/env bash
# install_test.sh BUILD_DIR
#
# Installs the build under a scratch DESTDIR and uninstalls it again: the layout, the unit's
# program path for two prefixes, `systemd-analyze verify` of the installed unit, a configuration
# file that already exists (never replaced, never removed), one changed after installation
# (kept), an uninstall that names another DESTDIR (refused), and an uninstall that leaves exactly
# what was there before.
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
shipped="$source_dir/packaging/morvane-exporter.yaml"
scratch=$(mktemp -d /tmp/morvane-install.XXXXXX)
# A test installation must not replace the records that `make uninstall` of a real one reads.
for record in install_manifest.txt install_dirs.txt install_destdir.txt; do
  [ -e "$build/$record" ] && cp -p "$build/$record" "$scratch/$record.saved"
done
restore() {
  for record in install_manifest.txt install_dirs.txt install_destdir.txt; do
    rm -f "$build/$record"
    [ -e "$scratch/$record.saved" ] && cp -p "$scratch/$record.saved" "$build/$record"
  done
  rm -rf "$scratch"
}
trap restore EXIT

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
install_to() { DESTDIR=$1 cmake --install "$build" --prefix "$2" >"$scratch/install.log"; }
uninstall_from() { DESTDIR=$1 cmake --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1; }
# Every file, link and directory below a tree, relative and sorted.
tree() { [ -d "$1" ] || return 0; (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }
files() { (cd "$1" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
expect_tree() {
  local got
  got=$(tree "$1")
  [ "$got" = "$2" ] || { fail "$3"; diff <(echo "$2") <(echo "$got") >&2 || true; }
}

# systemd-analyze verify checks the unit against the machine: the program it starts and the man
# page it names must be there. A private mount namespace shows the installed tree over /usr.
verify_unit() {
  local namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
  "${namespace[@]}" sh -c 'mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr &&
    exec systemd-analyze verify /usr/lib/systemd/system/morvane-exporter.service' sh "$1"
}

contrib=""
if [ -d "$source_dir/contrib" ]; then
  contrib=$(cd "$source_dir/contrib" && find . -type f | sed 's|^\./|usr/share/morvane-exporter/contrib/|')
fi
expected=$(LC_ALL=C sort <<EOF2
etc/tavix-exporter/morvane-exporter.yaml
usr/lib/systemd/system/morvane-exporter.service
usr/sbin/morvane_exporter
usr/share/bash-completion/completions/morvane_exporter
usr/share/doc/morvane-exporter/changelog.gz
usr/share/doc/morvane-exporter/copyright
usr/share/doc/morvane-exporter/examples/morvane-exporter.yaml
usr/share/man/man1/morvane_exporter.1.gz
usr/share/zsh/vendor-completions/_morvane_exporter
$contrib
EOF2
)
expected=$(grep -v '^$' <<<"$expected")

# 1. A fresh installation with PREFIX=/usr, as the package has it, and its removal.
a="$scratch/a"
install_to "$a" /usr
got=$(files "$a")
[ "$got" = "$expected" ] || { fail "installed files"; diff <(echo "$expected") <(echo "$got") >&2 || true; }
cmp -s "$shipped" "$a/etc/tavix-exporter/morvane-exporter.yaml" || fail "configuration file content"
[ -x "$a/usr/sbin/morvane_exporter" ] || fail "program not executable"
unit="$a/usr/lib/systemd/system/morvane-exporter.service"
grep -qx 'ExecStart=/usr/sbin/morvane_exporter $ARGS' "$unit" || fail "unit program path: $(grep ExecStart= "$unit")"
if ! report=$(verify_unit "$a" 2>&1) || [ -n "$report" ]; then
  fail "systemd-analyze verify: $report"
fi
uninstall_from "$a" || fail "uninstall: $(cat "$scratch/uninstall.log")"
expect_tree "$a" "" "uninstall left files or directories behind"

# 2. PREFIX=/usr/local over a tree that holds the administrator's configuration and a directory
#    of its own: installing twice changes neither, uninstalling removes only what was installed.
b="$scratch/b"
mkdir -p "$b/etc/tavix-exporter" "$b/usr/local/sbin"
printf 'port: 9100 # the administrator'"'"'s\n' >"$b/etc/tavix-exporter/morvane-exporter.yaml"
cp -p "$b/etc/tavix-exporter/morvane-exporter.yaml" "$scratch/admin.yaml"
install_to "$b" /usr/local
install_to "$b" /usr/local
cmp -s "$scratch/admin.yaml" "$b/etc/tavix-exporter/morvane-exporter.yaml" || fail "install replaced the existing configuration"
grep -qx 'ExecStart=/usr/local/sbin/morvane_exporter $ARGS' "$b/usr/local/lib/systemd/system/morvane-exporter.service" \
  || fail "unit program path under /usr/local"
[ -x "$b/usr/local/sbin/morvane_exporter" ] || fail "program not in /usr/local/sbin"
uninstall_from "$b" || fail "uninstall: $(cat "$scratch/uninstall.log")"
expect_tree "$b" "etc
etc/tavix-exporter
etc/tavix-exporter/morvane-exporter.yaml
usr
usr/local
usr/local/sbin" "uninstall removed more or less than it installed under /usr/local"
cmp -s "$scratch/admin.yaml" "$b/etc/tavix-exporter/morvane-exporter.yaml" || fail "uninstall touched the existing configuration"

# 3. The configuration file edited after installation stays; an uninstall that names another
#    DESTDIR is refused before it removes anything.
c="$scratch/c"
install_to "$c" /usr
before=$(tree "$c")
if uninstall_from "$scratch/elsewhere"; then fail "uninstall with another DESTDIR succeeded"; fi
expect_tree "$c" "$before" "a refused uninstall changed the tree"
echo "address: 0.0.0.0" >>"$c/etc/tavix-exporter/morvane-exporter.yaml"
uninstall_from "$c" || fail "uninstall: $(cat "$scratch/uninstall.log")"
expect_tree "$c" "etc
etc/tavix-exporter
etc/tavix-exporter/morvane-exporter.yaml" "uninstall after the configuration was edited"

[ "$failed" = 0 ] && echo "PASS: install and uninstall under DESTDIR"
exit "$failed"
