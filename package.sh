#!/usr/bin/env bash
# Builds the Debian package: installs the packaging tools and the build
# dependencies of debian/control, builds with dpkg-buildpackage, checks the
# result with lintian, and prints the path of the .deb as its last line.
# The package files land in dist/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh" package
cd "$root"

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=orvane_${version}_${arch}.deb

# dpkg-buildpackage writes the package files beside the project folder; they
# are moved into dist/, and the build tree (obj-*) is cleaned away.
dpkg-buildpackage -us -uc -b
mkdir -p dist
for f in "$deb" "orvane-dbgsym_${version}_${arch}.deb" "orvane_${version}_${arch}.buildinfo" \
    "orvane_${version}_${arch}.changes"; do
    if [ -e "../$f" ]; then mv -f "../$f" dist/; fi
done
debian/rules clean >/dev/null

# Errors fail the build; warnings are shown.
lintian --fail-on error --info "dist/$deb" >&2
echo "$root/dist/$deb"
