#!/bin/bash
# Makes the Debian package dist/fumikura_<version>-1_<arch>.deb for the
# workstations (installs what is missing, builds into build-package/ or
# $FUMIKURA_PACKAGE_BUILD, packs with CPack) and checks it with lintian.
# Exits non-zero when lintian finds an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
if ! command -v lintian > /dev/null; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lintian
fi

build=${FUMIKURA_PACKAGE_BUILD:-$root/build-package}
dist=$root/dist
# Files and folders of the package get the usual modes.
umask 022
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr > /dev/null
ninja -C "$build" fumikura fumikura-extract fumikura-admin fumikura_help fumikura_packaging_files
mkdir -p "$dist"
rm -f "$dist"/fumikura_*.deb
(cd "$build" && cpack -G DEB -B "$dist" > /dev/null)
rm -rf "$dist/_CPack_Packages"
package=$(ls "$dist"/fumikura_*.deb)
echo "Package: $package"
dpkg-deb --field "$package" Package Version Architecture Depends
lintian --fail-on error "$package"
echo "lintian: no errors"
