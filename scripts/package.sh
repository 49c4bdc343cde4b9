#!/usr/bin/env bash
# `make package`: the Windows zip and the Debian package, into build/packages. Each build makes
# only what its package holds; a tree that `make test` built already is reused as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only this version's packages are left, so that their tests find one of each.
rm -f build/packages/*.zip build/packages/*.deb

# The rework tool writes the images it carries into every panel it meets, so a package carries one
# only when the builder names the panel maker's images: TAVIK_CONFIG_IMAGE=FILE TAVIK_CODE_IMAGE=FILE
# make package. The build's samples are made up for the simulated panel and never packaged.
rework_images=(-DTAVIK_CONFIG_IMAGE= -DTAVIK_CODE_IMAGE=)
if [ -n "${TAVIK_CONFIG_IMAGE:-}" ] && [ -n "${TAVIK_CODE_IMAGE:-}" ]; then
  rework_images=(-DTAVIK_CONFIG_IMAGE="$(realpath -e "$TAVIK_CONFIG_IMAGE")"
                 -DTAVIK_CODE_IMAGE="$(realpath -e "$TAVIK_CODE_IMAGE")")
else
  echo "make package: no rework tool (tavik) in the packages: name the panel maker's images with TAVIK_CONFIG_IMAGE=FILE TAVIK_CODE_IMAGE=FILE"
fi

source scripts/wine-prefix.sh
# The Windows build runs two of its helper programs under Wine.
if [ ! -d "$WINEPREFIX" ]; then
  fresh_wine_prefix
fi
cmake --preset windows "${rework_images[@]}"
cmake --build --preset windows --target package_contents
cpack --preset windows

cmake --preset native "${rework_images[@]}"
cmake --build --preset native --target package_contents
cpack --preset debian

ls -l build/packages/*.zip build/packages/*.deb
