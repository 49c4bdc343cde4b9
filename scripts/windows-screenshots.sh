#!/usr/bin/env bash
# Pictures of the two programs' windows as Wine shows them on the current X display: one while
# each works and one at its end, trimmed to the window. Run inside the Xvfb session of the
# Windows tests, with WINEPREFIX naming a prefix whose system folder holds the simulated panel.
#
#   windows-screenshots.sh BIN_DIR SAMPLES_DIR OUT_DIR
set -euo pipefail

bin=$(realpath "$1")
samples=$(realpath "$2")
out=$(mkdir -p "$3" && realpath "$3")
wine=/usr/lib/wine/wine64
convert=/usr/bin/convert

work=$(mktemp -d "$out/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A panel that has the factory firmware and is not in rework mode yet, so that each program has
# a task of several seconds to show.
new_panel() {
  cp "$samples/factory.flash.bin" "$work/panel.flash.bin"
  echo '{"flash": "panel.flash.bin"}' >"$work/panel.json"
  rm -f "$work"/*.png
}
export TCON_SIM_PANEL="Z:$work/panel.json"

# Runs a program and photographs the screen until it has ended; keeps the frame from the middle
# of the run and the last frame in which its window was still shown.
capture() {
  local name=$1
  shift
  (cd "$work" && exec "$wine" "$@" >/dev/null 2>&1) &
  local pid=$! frame=0
  while kill -0 "$pid" 2>/dev/null; do
    import -window root "$work/$(printf 'frame-%04d' "$frame").png" 2>/dev/null || true
    frame=$((frame + 1))
    sleep 0.25
  done
  wait "$pid" || true

  local shown=()
  for picture in "$work"/frame-*.png; do
    [ -e "$picture" ] || continue
    # A screen without a window trims down to a single pixel.
    if [ "$("$convert" "$picture" -trim -format '%w' info:)" -gt 1 ]; then
      shown+=("$picture")
    fi
  done
  if [ ${#shown[@]} -eq 0 ]; then
    echo "no window of $name was seen" >&2
    return 1
  fi
  "$convert" "${shown[$((${#shown[@]} / 2))]}" -trim +repage "$out/$name-working.png"
  "$convert" "${shown[-1]}" -trim +repage "$out/$name-end.png"
  echo "$out/$name-working.png $out/$name-end.png"
}

# On a loaded machine Wine may map a window only after the program has ended, so that no frame
# shows it: such a run is tried once more before the pictures count as missing.
picture() {
  local name=$1
  shift
  new_panel
  capture "$name" "$@" && return 0
  echo "trying $name once more" >&2
  new_panel
  capture "$name" "$@"
}

picture zelvo "$bin/Zelvo.exe" /f "Z:$samples/code_sample.vec"
picture tavik "$bin/Tavik.exe"
