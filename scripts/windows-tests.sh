#!/usr/bin/env bash
# The Windows build's tests under Wine: a fresh Wine prefix, the cross build, the simulated control
# library installed where Windows keeps the graphics driver's, then every suite inside one virtual
# X display. Fails when a test fails; a stuck program is ended by ctest's per-test timeout.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/wine-prefix.sh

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
fresh_wine_prefix
step_done "Prefix"

step "Building the windows preset"
cmake --preset windows
cmake --build --preset windows
step_done "Build"

install_simulated_panel

# One test per core (`make test` says how many; the test preset's two otherwise).
jobs="${WINE_TEST_JOBS:-2}"
step "Running the tests under Wine, $jobs at a time"
status=0
# One X server for the whole run. The Wine server and Wine's own background programs keep the
# standard error of whichever program started them; started by a test, they would hold its output
# open and ctest would wait for it until the timeout. So they are started first, on /dev/null,
# and the server stays for a few seconds between programs. After the tests, the Wine server is
# waited for inside the X session, so that no Wine process outlives the display; one that does
# not end within a minute is killed. The pictures of the two windows are taken in the same session.
# Now and then Wine fails to start a program at all (the test ends in a few milliseconds without
# a line of output), so the test preset runs a failed test once more; a test that fails twice
# fails the run.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wine=$1 wineserver=$2 jobs=$3
  "$wineserver" -p10 </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
  status=0
  ctest --preset windows -j "$jobs" || status=$?
  bash scripts/windows-screenshots.sh build/windows/bin build/windows/samples \
    build/windows/screenshots || status=$?
  timeout 60 "$wineserver" -w || "$wineserver" -k
  exit $status
' windows-tests "$wine" "$wineserver" "$jobs" || status=$?
step_done "Tests"

echo "== Windows tests: $((SECONDS - started_at)) s in all, ctest exit status $status"
exit "$status"
