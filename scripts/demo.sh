#!/usr/bin/env bash
# The main job on a persistent simulated panel: read the panel's versions, update both images
# from the project's sample images, read the versions again. Runs from the repository root after
# `cmake --build --preset demo`.
set -euo pipefail
root=$(pwd)
bin=$root/build/demo-tree/bin
samples=$root/build/demo-tree/samples
demo=$root/build/demo
mkdir -p "$demo"
cd "$demo"

# The panel starts as it leaves the factory each time, so the demo always shows an update.
cp "$samples/factory.flash.bin" panel.flash.bin
cat > panel.json <<'JSON'
{
  "flash": "panel.flash.bin",
  "status_reg1": 28,
  "status_reg2": 0,
  "trace": "trace.txt"
}
JSON
rm -f trace.txt run.log ./*.int
export TCON_SIM_PANEL=$demo/panel.json
export ZELVO_LOG=$demo/run.log

zelvo() {
  local code=0
  "$bin/zelvo" "$@" || code=$?
  echo "zelvo $* -> exit code $code"
  return "$code"
}

echo "== Versions on the panel"
zelvo /version /fw && echo "   firmware      : $(tr -d '\r\n' < fw_version.int)"
zelvo /version /cfg && echo "   configuration : $(tr -d '\r\n' < cfg_version.int)"

echo "== Updating from the sample images (each pass turns SP off first: 4 to 7 s)"
zelvo /version /f "$samples/code_sample.vec" && echo "   code image carries firmware $(cat version_file.int)"
zelvo /cfg /f "$samples/config_sample.vec"
zelvo /f "$samples/code_sample.vec"

echo "== Versions on the panel after the update"
zelvo /version && echo "   build date and versions : $(tr -d '\r\n' < version.int)"

echo
echo "Panel file : $demo/panel.json (flash in $demo/panel.flash.bin)"
echo "Run log    : $demo/run.log"
echo "AUX trace  : $demo/trace.txt"

echo
echo "== Rework tool on a panel of its own ($demo/rework), firmware 0x0120 before"
mkdir -p "$demo/rework"
cd "$demo/rework"
cp "$samples/factory.flash.bin" panel.flash.bin
printf '{\n  "flash": "panel.flash.bin",\n  "status_reg1": 28,\n  "status_reg2": 0\n}\n' > panel.json
rm -f Update.txt
code=0
TCON_SIM_PANEL=$demo/rework/panel.json "$bin/tavik" || code=$?
echo "tavik -> exit code $code; $demo/rework/Update.txt holds:"
cat Update.txt
code=0
TCON_SIM_PANEL=$demo/rework/panel.json "$bin/tavik" || code=$?
echo "tavik again -> exit code $code; Update.txt now holds:"
cat Update.txt
