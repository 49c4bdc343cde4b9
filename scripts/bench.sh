#!/usr/bin/env bash
# make bench: whole passes on the simulated panel, natively and cross-built under Wine, as one
# table. The Windows rows reuse the prefix of the Windows tests, or make one.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset native >/dev/null
cmake --build --preset native --target pass_bench >/dev/null

source scripts/wine-prefix.sh
if [ ! -d "$WINEPREFIX" ]; then
  fresh_wine_prefix >/dev/null 2>&1
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2 --target pass_bench ControlLib >/dev/null
install_simulated_panel

echo "$(uname -sm), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo
build/native/bin/pass_bench --label=native 0 500
"$wine" build/windows/bin/pass_bench.exe --label="Windows (Wine)" --no-header 0 500
"$wineserver" -w
