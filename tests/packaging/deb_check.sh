#!/usr/bin/env bash
# deb_check.sh BUILD_DIR [--install]
#
# Builds the Debian package of a Release build (cpack) and checks it: lintian without errors
# (its warnings and notes are shown), the file list with owners and modes, the control fields
# (shared library dependencies found by dpkg-shlibdeps) and the conffile.
#
# With --install (root), it also installs the package on this machine and removes it again:
# the installed program starts with the shipped configuration and prints the installed man
# page, `systemd-analyze verify` accepts the installed unit, an edited configuration file
# survives a reinstallation and a removal, and a purge leaves nothing behind. It refuses to run
# when the package or the configuration directory is already there.
set -euo pipefail

build=$(cd "$1" && pwd)
install=${2:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B deb >/dev/null)
deb=$(ls "$build"/deb/*.deb)
echo "package: $deb"

echo "lintian:"
{ lintian -I "$deb" 2>&1 || true; } | { grep -v 'running with root privileges' || true; } | sed 's/^/  /'
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

contrib=""
if [ -d "$source_dir/contrib" ]; then
  contrib=$(cd "$source_dir/contrib" && find . -type f | sed 's|^\./|-rw-r--r-- ./usr/share/morvane-exporter/contrib/|')
fi
expected=$(LC_ALL=C sort <<EOF
-rw-r--r-- ./etc/tavix-exporter/morvane-exporter.yaml
-rw-r--r-- ./usr/lib/systemd/system/morvane-exporter.service
-rwxr-xr-x ./usr/sbin/morvane_exporter
-rw-r--r-- ./usr/share/bash-completion/completions/morvane_exporter
-rw-r--r-- ./usr/share/doc/morvane-exporter/changelog.gz
-rw-r--r-- ./usr/share/doc/morvane-exporter/copyright
-rw-r--r-- ./usr/share/doc/morvane-exporter/examples/morvane-exporter.yaml
-rw-r--r-- ./usr/share/man/man1/morvane_exporter.1.gz
-rw-r--r-- ./usr/share/zsh/vendor-completions/_morvane_exporter
$contrib
EOF
)
expected=$(grep -v '^$' <<<"$expected")
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | LC_ALL=C sort)
[ "$got" = "$expected" ] || { fail "package files"; diff <(echo "$expected") <(echo "$got") >&2 || true; }
awk '{print $2}' <<<"$listing" | grep -vqx 'root/root' && fail "files not owned by root/root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print}' <<<"$listing" | grep -q . && fail "directory modes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = morvane-exporter ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || fail "Version: $(field Version)"
[ "$(field Section)" = admin ] && [ "$(field Priority)" = optional ] || fail "Section or Priority"
for library in libre2 libyaml-cpp libexpat1 zlib1g libstdc++6 libssl3 libcrypt1; do
  grep -q "$library" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/tavix-exporter/morvane-exporter.yaml ] \
  || fail "conffiles"
echo "Depends: $(field Depends)"

if [ "$install" = --install ]; then
  config=/etc/tavix-exporter/morvane-exporter.yaml
  dpkg-query -W morvane-exporter >/dev/null 2>&1 && { echo "deb_check: morvane-exporter is installed already" >&2; exit 1; }
  [ -e /etc/tavix-exporter ] && { echo "deb_check: /etc/tavix-exporter exists already" >&2; exit 1; }
  # Whatever happens, the machine ends without the package.
  trap 'dpkg -P morvane-exporter >/dev/null 2>&1 || true' EXIT

  dpkg -i "$deb" >/dev/null || fail "dpkg -i"
  cmp -s "$config" "$source_dir/packaging/morvane-exporter.yaml" || fail "installed configuration file"
  # The program passes its start-up check of the configuration file and prints its man page.
  /usr/sbin/morvane_exporter --help-man | cmp -s - <(zcat /usr/share/man/man1/morvane_exporter.1.gz) \
    || fail "the installed program does not print the installed man page"
  report=$(systemd-analyze verify /usr/lib/systemd/system/morvane-exporter.service 2>&1) && [ -z "$report" ] \
    || fail "systemd-analyze verify: $report"
  [ -L /etc/systemd/system/multi-user.target.wants/morvane-exporter.service ] || fail "unit not enabled"

  echo "port: 9100 # edited" >>"$config"
  cp "$config" "$build/deb/edited.yaml"
  dpkg -i "$deb" >/dev/null || fail "dpkg -i again"
  cmp -s "$config" "$build/deb/edited.yaml" || fail "reinstallation replaced the edited configuration"
  dpkg -r morvane-exporter >/dev/null || fail "dpkg -r"
  cmp -s "$config" "$build/deb/edited.yaml" || fail "removal did not keep the edited configuration"
  [ -e /usr/sbin/morvane_exporter ] && fail "removal left the program"
  dpkg -P morvane-exporter >/dev/null || fail "dpkg -P"
  for path in /etc/tavix-exporter /usr/share/doc/morvane-exporter /usr/lib/systemd/system/morvane-exporter.service \
              /etc/systemd/system/multi-user.target.wants/morvane-exporter.service; do
    [ -e "$path" ] || [ -L "$path" ] && fail "purge left $path"
  done
  dpkg-query -W morvane-exporter >/dev/null 2>&1 && fail "package still known to dpkg"
  echo "installed, reinstalled, removed and purged on this machine"
fi

[ "$failed" = 0 ] && echo "PASS: Debian package"
exit "$failed"
