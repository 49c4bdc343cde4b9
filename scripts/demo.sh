#!/usr/bin/env bash
# The main job on the simulated panel. Runs from the repository root after a native build.
set -euo pipefail
bin=build/native/bin
demo=build/demo
mkdir -p "$demo"

echo "== Built-in simulated panel: DPCD receiver capability bytes through the AUX layer"
"$bin/auxprobe" 0x00000 16

echo "== Panel file $demo/panel.json (created on first use), AUX trace in $demo/trace.txt"
[ -f "$demo/panel.json" ] || printf '{\n  "dpcd_revision": 20,\n  "trace": "trace.txt"\n}\n' > "$demo/panel.json"
TCON_SIM_PANEL="$demo/panel.json" "$bin/auxprobe" 0x00000 1
tail -n 1 "$demo/trace.txt"
