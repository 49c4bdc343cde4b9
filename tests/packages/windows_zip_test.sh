#!/usr/bin/env bash
# The Windows zip as a user gets it: exactly the four program files and the guide, never the
# simulated control library or a test program; unpacked into a fresh Wine prefix, where its
# tconctl.exe devices says that no runtime is there, and where, once this test alone has put the
# simulated library into the system directory, devices names it and Zelvo.exe reads the versions
# and updates the configuration image.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/wine-prefix.sh

fail() { echo "windows zip: $*" >&2; exit 1; }
source tests/packages/rework_images.sh

zips=(build/packages/*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "expected one zip in build/packages, found: ${zips[*]}"
zip=${zips[0]}
top=$(basename "$zip" .zip)

listing=$(cmake -E tar tf "$zip" | sort)
# The rework tool only when it was built from images that someone named.
rework=()
if [ -n "$(named_rework_image build/windows TAVIK_CODE_IMAGE)" ]; then
  rework=("$top/Tavik.exe")
fi
expected=$(printf '%s\n' "$top/GpuAux.dll" "${rework[@]}" "$top/USER-GUIDE.txt" \
  "$top/Zelvo.exe" "$top/tconctl.exe" | sort)
if [ "$listing" != "$expected" ]; then
  printf 'holds:\n%s\nexpected:\n%s\n' "$listing" "$expected" >&2
  fail "the zip does not hold exactly the programs and the guide"
fi

work=$PWD/build/package-tests/windows
rm -rf "$work"
mkdir -p "$work/panel"
(cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
unpacked=$work/$top
check_rework_tool "$unpacked/Tavik.exe" "$unpacked" build/windows
grep -q $'\r$' "$unpacked/USER-GUIDE.txt" || fail "the guide's lines do not end as Windows text does"
for code in 0 1 2 3 4 5 6 7 9 10 11 12 13; do
  grep -qE "^ +$code  " "$unpacked/USER-GUIDE.txt" || fail "the guide does not explain exit code $code"
done

export WINEPREFIX=$work/wine-prefix
fresh_wine_prefix >/dev/null 2>&1

# devices: 5 where the system folder holds no graphics runtime, and it says which files it looked
# for and where; 0 once one is there, named with its kind. Its help speaks of real panels only.
devices() {
  local status=0
  (cd "$unpacked" && "$wine" ./tconctl.exe "$@" </dev/null >"$work/out.txt" 2>&1) || status=$?
  tr -d '\r' <"$work/out.txt"
  return $status
}
status=0
out=$(devices devices) || status=$?
[ "$status" -eq 5 ] || fail "tconctl.exe devices without a runtime ended with $status: $out"
grep -qi 'system32 holds neither ControlLib.dll nor atiadlxx.dll' <<<"$out" ||
  fail "tconctl.exe devices without a runtime does not say where it looked: $out"
if grep -qi simulated <<<"$(devices --help)"; then
  fail "the zip's tconctl.exe --help speaks of the simulated panel"
fi

cp build/windows/bin/ControlLib.dll "$WINEPREFIX/drive_c/windows/system32/"
status=0
out=$(devices devices) || status=$?
[ "$status" -eq 0 ] || fail "tconctl.exe devices with a runtime ended with $status: $out"
grep -qi 'ControlLib.dll' <<<"$out" || fail "tconctl.exe devices does not name the runtime: $out"
# The windowed programs below start their own Wine under the virtual display.
"$wineserver" -k 2>/dev/null || true

cmake --build --preset native --target sample_images >/dev/null
cp build/native/samples/factory.flash.bin "$work/panel/panel.flash.bin"
printf '{"flash": "panel.flash.bin", "status_reg1": 28}\n' >"$work/panel/panel.json"
export TCON_SIM_PANEL="Z:$work/panel/panel.json"
cp build/native/samples/config_sample.vec "$unpacked/"

run() {
  local expected=$1
  shift
  local status=0
  (cd "$unpacked" && xvfb-run -a "$wine" "$@" </dev/null >/dev/null 2>&1) || status=$?
  [ "$status" -eq "$expected" ] || fail "$* ended with $status, not $expected"
}
run 0 ./Zelvo.exe /version
[ -s "$unpacked/version.int" ] || fail "Zelvo.exe /version wrote no version.int"
run 0 ./Zelvo.exe /cfg /f config_sample.vec
run 0 ./Zelvo.exe /version /cfg
grep -q '0x0103' "$unpacked/cfg_version.int" ||
  fail "the configuration version after the update is $(cat "$unpacked/cfg_version.int")"
"$wineserver" -k 2>/dev/null || true
echo "windows zip: $top holds the programs and the guide; Zelvo.exe read and updated the panel"
