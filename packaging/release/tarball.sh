#!/usr/bin/env bash
# tarball.sh BUILD
#
# Packs the static binary BUILD/static/morvane_exporter as Prometheus exporters ship:
# BUILD/release/morvane_exporter-VERSION.linux-amd64.tar.gz, one top directory holding the binary,
# LICENSE, README.md, the configuration file (for /etc/tavix-exporter/), the example configuration,
# the systemd unit (naming /usr/local/sbin/morvane_exporter), the man page, the shell completion
# and contrib/; and BUILD/release/sha256sums.txt. Files are in name order with one owner and the
# last commit's time, so the same tree packs to the same bytes.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tarball.sh BUILD}" && pwd)
version=$(sed -n 's/^MORVANE_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "tarball: no MORVANE_VERSION in $build/CMakeCache.txt" >&2; exit 1; }
binary=$build/static/morvane_exporter
[ -x "$binary" ] || { echo "tarball: no static binary at $binary" >&2; exit 1; }
generated=$build/packaging/generated

name=morvane_exporter-$version.linux-amd64
out=$build/release
rm -rf "$out"
top=$out/$name
mkdir -p "$top/completions"
install -m 0755 "$binary" "$top/morvane_exporter"
install -m 0644 "$root/LICENSE" "$root/README.md" "$top/"
install -m 0644 "$root/packaging/morvane-exporter.yaml" "$top/morvane-exporter.yaml"
install -m 0644 "$root/packaging/morvane-exporter.example.yaml" "$top/morvane-exporter.example.yaml"
sed 's|@SBINDIR@|/usr/local/sbin|g' "$root/packaging/morvane-exporter.service.in" \
  >"$top/morvane-exporter.service"
install -m 0644 "$generated/morvane_exporter.1" "$top/morvane_exporter.1"
install -m 0644 "$generated/morvane_exporter.bash" "$generated/_morvane_exporter" "$top/completions/"
cp -r "$root/contrib" "$top/contrib"
chmod -R u=rwX,go=rX "$top"
# Scripts among contrib/ (the DRBD split-brain handler) are ready to run.
find "$top/contrib" -type f -exec sh -c '[ "$(head -c 2 "$1")" = "#!" ]' sh {} \; -exec chmod 0755 {} +

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
tar -C "$out" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" |
  gzip -9n >"$out/$name.tar.gz"
rm -rf "$top"
(cd "$out" && sha256sum "$name.tar.gz" >sha256sums.txt)
echo "tarball: $out/$name.tar.gz"
