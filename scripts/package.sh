#!/usr/bin/env bash
# `make package`: the Windows zip and the Debian package, into build/packages. Each build makes
# only what its package holds; a tree that `make test` built already is reused as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only this version's packages are left, so that their tests find one of each.
rm -f build/packages/*.zip build/packages/*.deb

source scripts/wine-prefix.sh
# The Windows build runs two of its helper programs under Wine.
if [ ! -d "$WINEPREFIX" ]; then
  fresh_wine_prefix
fi
cmake --preset windows
cmake --build --preset windows --target package_contents
cpack --preset windows

cmake --preset native
cmake --build --preset native --target package_contents
cpack --preset debian

ls -l build/packages/*.zip build/packages/*.deb
