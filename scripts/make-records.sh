#!/usr/bin/env bash
# Makes the committed corpus of records afresh (tests/records/): each run below is made by the
# program itself on the simulated panel with TCON_AUX_RECORD set, then turned into a test case by
# scripts/record-case.sh, which also checks that its playback ends as the recorded run did. Run it
# after a change to what the programs send to the panel, and commit what changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target zelvo tavik tconctl ControlLib sample_images >/dev/null
bin=$root/build/native/bin
samples=$root/build/native/samples

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# record NAME PANEL_JSON FLASH [--input FILE | --sample FILE]... -- PROGRAM ARGUMENT...
record() {
  local name=$1 panel=$2 flash=$3
  shift 3
  local options=()
  while [ "$1" != "--" ]; do options+=("$1" "$2"); shift 2; done
  shift
  local run=$work/$name
  mkdir -p "$run"
  echo "$panel" >"$run/panel.json"
  cp "$flash" "$run/panel.flash.bin"
  local i
  for ((i = 0; i < ${#options[@]}; i += 2)); do
    case ${options[i]} in
      --input) cp "${options[i + 1]}" "$run/" ;;
      --sample) cp "$samples/${options[i + 1]}" "$run/" ;;
    esac
  done
  local code=0
  (cd "$run" && TCON_SIM_PANEL=$run/panel.json ZELVO_LOG=$run/run.log \
     TCON_AUX_RECORD=$work/$name.record.txt "$bin/$1" "${@:2}" </dev/null >/dev/null 2>&1) || code=$?
  rm -rf "tests/records/$name"
  bash scripts/record-case.sh "$name" "$work/$name.record.txt" "${options[@]}" --expect "$run" "$code"
}

# tconctl report keeps a record of its own, at the end of the report: the case is made from the
# report, as from one that someone sent.
report_case() {
  local name=$1 panel=$2 flash=$3
  local run=$work/$name
  mkdir -p "$run"
  echo "$panel" >"$run/panel.json"
  cp "$flash" "$run/panel.flash.bin"
  local code=0
  (cd "$run" && TCON_SIM_PANEL=$run/panel.json "$bin/tconctl" report report.txt \
     </dev/null >/dev/null 2>&1) || code=$?
  rm -rf "tests/records/$name"
  bash scripts/record-case.sh "$name" "$run/report.txt" --expect "$run" "$code"
}

factory=$samples/factory.flash.bin
# Sectors of the factory flash, as a service person's files.
dd if="$factory" of="$work/code-sector.bin" bs=4096 skip=4 count=1 status=none
dd if="$factory" of="$work/version-sector.bin" bs=4096 skip=10 count=1 status=none

in_rework='{"rework_mode": true}'
outside='{"rework_mode": false}'

record zelvo-version "$outside" "$factory" -- zelvo /version
record zelvo-version-cfg "$outside" "$factory" -- zelvo /version /cfg
record zelvo-version-fw "$outside" "$factory" -- zelvo /version /fw
record zelvo-version-file "$outside" "$factory" --sample code_sample.vec -- \
  zelvo /version /f code_sample.vec
record zelvo-version-cfg-file "$outside" "$factory" --sample config_sample.vec -- \
  zelvo /version /cfg /f config_sample.vec
record zelvo-config-update "$outside" "$factory" --sample config_sample.vec -- \
  zelvo /cfg /f config_sample.vec
record zelvo-code-update "$outside" "$factory" --sample code_sample.vec -- \
  zelvo /f code_sample.vec
# A link that fails for good in the middle of the code's programming.
record zelvo-transfer-fault '{"rework_mode": false, "fail_aux_at": 3000}' "$factory" \
  --sample code_sample.vec -- zelvo /f code_sample.vec
record tavik-rework "$outside" "$factory" -- tavik
# The panel the rework left has the current firmware.
record tavik-skip "$outside" "$work/tavik-rework/panel.flash.bin" -- tavik
record tconctl-info "$in_rework" "$factory" -- tconctl info
record tconctl-dump "$in_rework" "$factory" -- tconctl dump --from 0x4000 --length 0x2000 flash.bin
record tconctl-verify "$in_rework" "$factory" --input "$work/code-sector.bin" -- \
  tconctl verify --from 0x4000 code-sector.bin
record tconctl-restore "$in_rework" "$factory" --input "$work/version-sector.bin" -- \
  tconctl restore --yes --from 0x4000 version-sector.bin
report_case tconctl-report "$outside" "$factory"
