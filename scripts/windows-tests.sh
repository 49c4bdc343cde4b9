#!/usr/bin/env bash
# The Windows build's tests under Wine: a fresh Wine prefix, the cross build, the simulated control
# library installed where Windows keeps the graphics driver's, then every suite inside one virtual
# X display. Fails when a test fails; a stuck program is ended by ctest's per-test timeout.
set -euo pipefail
cd "$(dirname "$0")/.."

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# The build runs two of its helper programs under Wine too, so the prefix comes first and the
# whole script shares it. The test preset names the same folder.
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
# Nothing here needs .NET or a browser engine; without this, creating the prefix offers to
# download their installers and waits for an answer.
export WINEDLLOVERRIDES="mscoree,mshtml="

started_at=$SECONDS
step_started_at=$SECONDS
step() {
  echo "== $*"
  step_started_at=$SECONDS
}
step_done() {
  echo "== $1 took $((SECONDS - step_started_at)) s"
}

step "Creating the Wine prefix $WINEPREFIX"
# A prefix left by an earlier run may hold files of that run's programs; tests start clean.
if [ -d "$WINEPREFIX" ]; then
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$(dirname "$WINEPREFIX")"
"$wine" wineboot -i
# Without a window manager, Wine's managed windows wait for one on every close of a dialog.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
"$wineserver" -w
step_done "Prefix"

step "Building the windows preset"
cmake --preset windows
cmake --build --preset windows -j 2
step_done "Build"

# On Windows the AUX layer takes the control library only from the system directory.
cp build/windows/bin/ControlLib.dll "$WINEPREFIX/drive_c/windows/system32/"

step "Running the tests under Wine"
status=0
# One X server for the whole run. The Wine server and Wine's own background programs keep the
# standard error of whichever program started them; started by a test, they would hold its output
# open and ctest would wait for it until the timeout. So they are started first, on /dev/null,
# and the server stays for a few seconds between programs. After the tests, the Wine server is
# waited for inside the X session, so that no Wine process outlives the display; one that does
# not end within a minute is killed.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wine=$1 wineserver=$2
  "$wineserver" -p10 </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
  status=0
  ctest --preset windows || status=$?
  timeout 60 "$wineserver" -w || "$wineserver" -k
  exit $status
' windows-tests "$wine" "$wineserver" || status=$?
step_done "Tests"

echo "== Windows tests: $((SECONDS - started_at)) s in all, ctest exit status $status"
exit "$status"
