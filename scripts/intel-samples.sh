#!/usr/bin/env bash
# Intel's own public samples of its graphics control library (the I2C/AUX sample and the generic
# sample), built unmodified with MinGW-w64 and run under Wine against the Windows build's
# simulated ControlLib.dll, installed where Windows keeps the driver's. They are peers no one here
# wrote: each must run to its end ("Overrall test result", the samples' spelling). Their sources
# are not ours to keep in this repository, so the script takes a checkout of Intel's public
# repository (github.com/intel/drivers.gpu.control-library, v290 or later) as its argument.
#   scripts/intel-samples.sh /path/to/drivers.gpu.control-library
set -euo pipefail
cd "$(dirname "$0")/.."
samples_repo=${1:?usage: scripts/intel-samples.sh PATH-TO-drivers.gpu.control-library}

source scripts/wine-prefix.sh
[ -f build/windows/bin/ControlLib.dll ] || { echo "build the windows preset first" >&2; exit 2; }
[ -f "$WINEPREFIX/system.reg" ] || fresh_wine_prefix
install_simulated_panel

out=build/windows/intel-samples
mkdir -p "$out"
# The generic sample writes an 8-bit literal with MSVC's own suffix; MinGW is given the suffix
# rather than the sample a change.
cat >"$out/msvc_literals.h" <<'HEADER'
#include <cstdint>
constexpr std::uint8_t operator""ui8(unsigned long long value) {
    return static_cast<std::uint8_t>(value);
}
HEADER
build() {
  x86_64-w64-mingw32-g++ -std=c++17 -O1 -w -static -include "$out/msvc_literals.h" \
    -I"$samples_repo/include" -I"$samples_repo/Samples/inc" \
    "$samples_repo/$1" "$samples_repo/Source/cApiWrapper.cpp" -o "$out/$2"
}
build Samples/I2C_AUX_Samples/I2C_AUX_Sample_App.cpp i2c-aux-sample.exe
build Samples/Generic_Sample/Sample_ControlAPP.cpp generic-sample.exe

# A notebook with a monitor port and an HDMI output beside the panel, so that the samples' walk
# over every output meets each kind.
panel="$out/panel.json"
printf '{"adapters": [["external-dp", "panel"], ["hdmi"]]}\n' >"$panel"
status=0
for sample in i2c-aux-sample generic-sample; do
  echo "== $sample"
  TCON_SIM_PANEL="Z:$(realpath "$panel" | tr / '\\')" \
    timeout 120 xvfb-run -a "$wine" "$out/$sample.exe" </dev/null >"$out/$sample.txt" 2>&1 || true
  tr -d '\r' <"$out/$sample.txt" | grep -E 'ERROR|Overrall' || true
  if ! grep -q 'Overrall test result' "$out/$sample.txt"; then
    echo "== $sample did not run to its end" >&2
    status=1
  fi
done
"$wineserver" -w || true
exit "$status"
