#!/usr/bin/env bash
# build.sh BUILD
#
# Builds the RPM from the release tarball in BUILD/release/ with rpmbuild into BUILD/rpm/ and
# checks it with rpmlint: any finding that rpmlint.toml does not let through fails (each one it
# lets through is explained in morvane-exporter.spec, the RPM's build recipe).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: build.sh BUILD}" && pwd)
tarball=$(ls "$build"/release/morvane_exporter-*.linux-amd64.tar.gz)
version=${tarball##*/morvane_exporter-}
version=${version%.linux-amd64.tar.gz}

top=$build/rpm
rm -rf "$top"
mkdir -p "$top/SOURCES"
cp "$tarball" "$top/SOURCES/"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
rpmbuild --quiet -bb --target x86_64 \
  --define "_topdir $top" --define "pkg_version $version" \
  --define "use_source_date_epoch_as_buildtime 1" \
  "$here/morvane-exporter.spec"
package=$(ls "$top"/RPMS/x86_64/morvane-exporter-"$version"-*.x86_64.rpm)
rpmlint -c "$here/rpmlint.toml" "$package"
echo "rpm: $package"
