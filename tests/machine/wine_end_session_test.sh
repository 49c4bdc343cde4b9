#!/usr/bin/env bash
# The Windows programs under Wine, as the machine would end or starve them:
# - on a battery at 5 %: Wine answers GetSystemPowerStatus from the host's /sys/class/power_supply
#   (its first mains supply's "online", its first battery's "status" and charge_now/charge_full),
#   so a power-supply class of our own is mounted over it in a private mount namespace, and
#   Zelvo.exe and Tavik.exe must refuse without erasing (Tavik.exe without a result file);
# - a session ended during an update ("wineboot --end-session --shutdown", with and without
#   --kill): the pass's hidden window answers "not yet", so the session is not ended and each
#   program finishes its pass; whatever happens, the flash ends updated or as it was, or a journal
#   waits for it, and each program's log says what it did.
# wineboot ends every program of the prefix it runs in, so this test has a Wine prefix (and so a
# Wine server) of its own. Needs root (the mount namespace), Wine and an X display.
#
#   wine_end_session_test.sh BIN_DIR SAMPLES_DIR
set -euo pipefail

bin=$(realpath "$1")
samples=$(realpath "$2")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d /tmp/wine-end-session.XXXXXX)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
cp "$bin/ControlLib.dll" "$bin/atiadlxx.dll" "$WINEPREFIX/drive_c/windows/system32/"
# The Wine server stays between the programs, started on /dev/null so that it holds no output.
"$wineserver" -p30 </dev/null >/dev/null 2>&1 || true

panel=$work/panel
export TCON_SIM_PANEL="Z:$panel/panel.json"
export ZELVO_LOG="Z:$panel/run.log"

# A fresh panel with the factory firmware, in rework mode; `latency` microseconds per AUX call
# make the pass last long enough to end the session in the middle of it.
new_panel() {
  local latency=$1
  rm -rf "$panel"
  mkdir -p "$panel"
  cp "$samples/factory.flash.bin" "$panel/panel.flash.bin"
  echo "{\"flash\": \"panel.flash.bin\", \"rework_mode\": true, \"aux_latency_us\": $latency}" \
    >"$panel/panel.json"
}
erased() { ! cmp -s "$samples/factory.flash.bin" "$panel/panel.flash.bin"; }
journals() { ls "$panel/tcon-state/"*.journal 2>/dev/null | wc -l; }
# The code region as the sample image leaves it: what tconctl verify --vec compares.
updated() {
  (cd "$panel" && "$wine" "$bin/tconctl.exe" verify --vec "Z:$samples/code_sample.vec" \
    >/dev/null 2>&1)
}

# --- On a battery at 5 %, discharging: a power-supply class of our own over the host's, seen by
# the program alone.
on_low_battery() {
  unshare --mount --propagation private bash -c '
    set -e
    mount -t tmpfs power-supplies /sys/class/power_supply
    cd /sys/class/power_supply
    mkdir AC BAT0
    echo Mains >AC/type; echo 0 >AC/online
    echo Battery >BAT0/type; echo Discharging >BAT0/status
    echo 11000000 >BAT0/voltage_now; echo 5000000 >BAT0/charge_full
    echo 250000 >BAT0/charge_now; echo 1000000 >BAT0/current_now
    cd "$1"
    shift
    exec "$@"
  ' low-battery "$panel" "$wine" "$@"
}

new_panel 0
status=0
on_low_battery "$bin/Zelvo.exe" /f "Z:$samples/code_sample.vec" >/dev/null 2>&1 || status=$?
[ "$status" -eq 20 ] || fail "Zelvo.exe on a battery at 5 % ended with $status, not 20"
cmp -s "$samples/factory.flash.bin" "$panel/panel.flash.bin" ||
  fail "Zelvo.exe on a battery at 5 % changed the flash"
grep -q " \[Power\] : on battery at 5 %, below the 10 % a pass needs: plug the notebook in" \
  "$panel/run.log" || fail "Zelvo.exe's run log does not say why: $(cat "$panel/run.log")"

# Tavik.exe reworks a panel with the factory's older firmware, unless the battery is low.
new_panel 0
status=0
on_low_battery "$bin/Tavik.exe" >"$panel/out.txt" 2>"$panel/err.txt" || status=$?
[ "$status" -eq 8 ] || fail "Tavik.exe on a battery at 5 % ended with $status, not 8"
cmp -s "$samples/factory.flash.bin" "$panel/panel.flash.bin" ||
  fail "Tavik.exe on a battery at 5 % changed the flash"
[ ! -e "$panel/Update.txt" ] || fail "Tavik.exe on a battery at 5 % recorded $(cat "$panel/Update.txt")"
grep -q "Tavik: \[Power\] on battery at 5 %.*plug the notebook in" "$panel/err.txt" ||
  fail "Tavik.exe does not say why: $(cat "$panel/err.txt")"

# --- The session ended in the middle of an update.
end_session_during() {
  local what=$1 ending=$2
  shift 2
  new_panel 1500
  (cd "$panel" && exec "$wine" "$@" >"$panel/out.txt" 2>"$panel/err.txt") &
  local pid=$! waited=0
  while ! erased && [ $waited -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  erased || fail "$what: the update never began"
  local refused=0
  # shellcheck disable=SC2086
  "$wine" wineboot $ending >/dev/null 2>&1 || refused=$?
  local status=0
  wait "$pid" || status=$?
  echo "$what: wineboot $ending ended with $refused; the program with $status"
  [ "$refused" -ne 0 ] || fail "$what: wineboot $ending ended the session during the pass"
  [ "$status" -eq 0 ] || fail "$what: ended with $status during wineboot $ending"
  if updated; then
    :
  elif cmp -s "$samples/factory.flash.bin" "$panel/panel.flash.bin"; then
    fail "$what: not updated (put back) after wineboot $ending"
  elif [ "$(journals)" -eq 0 ]; then
    fail "$what: half written and no journal after wineboot $ending"
  else
    fail "$what: cut off by wineboot $ending (a journal waits)"
  fi
}

end_session_during "Zelvo.exe" "--end-session --shutdown" "$bin/Zelvo.exe" /f \
  "Z:$samples/code_sample.vec"
grep -q " Call ExitInstance, ret_value = 0" "$panel/run.log" ||
  fail "Zelvo.exe's run log does not end its pass: $(cat "$panel/run.log")"
end_session_during "Zelvo.exe" "--end-session --kill --shutdown" "$bin/Zelvo.exe" /f \
  "Z:$samples/code_sample.vec"
grep -q " Call ExitInstance, ret_value = 0" "$panel/run.log" ||
  fail "Zelvo.exe's run log does not end its pass: $(cat "$panel/run.log")"
end_session_during "tconctl.exe update" "--end-session --kill --shutdown" "$bin/tconctl.exe" \
  update --yes "Z:$samples/code_sample.vec"
grep -q "Updated and verified" "$panel/out.txt" ||
  fail "tconctl.exe does not say what it did: $(cat "$panel/out.txt" "$panel/err.txt")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "wine end-session: every pass refused the end of the session and finished"
