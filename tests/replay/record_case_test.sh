#!/usr/bin/env bash
# scripts/record-case.sh on records as they arrive from anywhere: a header that names files outside
# the case, a record whose last transactions the program never asks for, a record cut short, and a
# good one. Arguments: the source tree and the folder of the built programs.
set -euo pipefail
root=$1
export RECORD_CASE_BIN=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export RECORD_CASE_FOLDER=$work/cases
mkdir "$RECORD_CASE_FOLDER"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

dump=$root/tests/records/tconctl-dump/record.txt
info=$root/tests/records/tconctl-info/record.txt
echo "keep me" >"$work/victim"

# refused NAME RECORD TEXT: the script refuses the record, makes no case and says TEXT.
refused() {
  if bash "$root/scripts/record-case.sh" "$1" "$2" >"$work/out.txt" 2>&1; then
    fail "$1: a case was made"
  fi
  grep -qF -- "$3" "$work/out.txt" || { fail "$1: not told \"$3\""; cat "$work/out.txt" >&2; }
  [ ! -e "$RECORD_CASE_FOLDER/$1" ] || fail "$1: a case folder was left"
  [ "$(cat "$work/victim")" = "keep me" ] || fail "$1: the victim was overwritten"
}

n=0
for arguments in "[\"dump\",\"--from\",\"0x4000\",\"--length\",\"0x2000\",\"$work/victim\",\"--force\"]" \
  '["dump","--from","0x4000","--length","0x2000","../victim","--force"]' \
  '["dump","--from","0x4000","--length","0x2000","sub/../../victim","--force"]' \
  '["dump","--from","0x4000","--length","0x2000","..","--force"]'; do
  n=$((n + 1))
  sed "s|^# arguments: .*|# arguments: $arguments|" "$dump" >"$work/outside-$n.txt"
  refused "outside-$n" "$work/outside-$n.txt" "names a file outside the case's folder"
done

# The record holds more than the program asks for: the last transactions are never played.
{ cat "$info"; grep -v '^#' "$info" | tail -n 3; } >"$work/longer.txt"
refused longer "$work/longer.txt" "it does not play back to its end"

{ cat "$info"; echo "# cut short: the record could not be written further"; } >"$work/cut.txt"
refused cut "$work/cut.txt" "cut short"

# A good record makes a case, after saying what it runs.
if bash "$root/scripts/record-case.sh" good "$info" >"$work/out.txt" 2>&1; then
  grep -qF "record-case: playing the record back to tconctl info, in " "$work/out.txt" ||
    fail "good: not told what runs"
  [ -f "$RECORD_CASE_FOLDER/good/case.json" ] || fail "good: no case.json"
else
  fail "good: refused"
  cat "$work/out.txt" >&2
fi

# A report that tconctl report wrote makes a case of tconctl report, from the record it carries,
# which plays back to its end.
mkdir "$work/notebook"
echo '{"rework_mode": false}' >"$work/notebook/panel.json"
if (cd "$work/notebook" && TCON_SIM_PANEL=$work/notebook/panel.json "$RECORD_CASE_BIN/tconctl" \
      report report.txt >/dev/null 2>&1) &&
   bash "$root/scripts/record-case.sh" report "$work/notebook/report.txt" >"$work/out.txt" 2>&1; then
  [ "$(jq -c .arguments "$RECORD_CASE_FOLDER/report/case.json")" = '["report","report.txt"]' ] ||
    fail "report: the case does not run tconctl report"
  head -n1 "$RECORD_CASE_FOLDER/report/record.txt" | grep -qx '# tcon-aux-record 1' ||
    fail "report: the case's record is not the record the report carries"
  grep -qF 'The report is <folder>/report.txt' "$RECORD_CASE_FOLDER/report/expected/stdout.txt" ||
    fail "report: the playback's folder stays in what the case expects"
else
  fail "report: no case made"
  cat "$work/out.txt" >&2
fi

[ $failures -eq 0 ] || exit 1
echo "record-case: all cases hold"
