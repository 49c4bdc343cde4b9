#!/usr/bin/env bash
# Turns a record of a run (TCON_AUX_RECORD), or a report that tconctl report wrote, into a
# committed test case, in one command:
#
#   scripts/record-case.sh NAME RECORD [--input FILE]... [--sample FILE]... [--expect RUN_FOLDER CODE]
#
# A report carries its record at its end; the case plays that record back to tconctl report. The
# report the playback writes is not kept: its system lines are those of the machine that plays.
# tests/records/NAME/ then holds the record, the files the run read (--input copies a file into the
# case; --sample names one of the images that the build generates) and what the program did when
# the record was played back to it with the same arguments on the simulated panel: its exit code,
# what it printed and every file it wrote. The replay test plays it back again, natively and under
# Wine, and wants the same. With --expect, the playback must also have ended as the recorded run
# did: with exit code CODE and the files that run left in RUN_FOLDER (the script fails otherwise).
# The program and its arguments come from the record's header, which is the sender's: an argument
# that names a file outside the case (an absolute name, a folder, "..", a link) is refused before
# anything runs, the program runs only in a scratch copy of the case's folder, and the script says
# what it runs first. A record that does not play back to its end, every transaction used, or that
# says it was cut short, makes no case. Needs jq, and the native build (built here when missing).
# RECORD_CASE_BIN and RECORD_CASE_FOLDER, for the script's own test, name the programs' folder and
# where the case is made in place of the build's and tests/records.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 1
}
[ $# -ge 2 ] || usage
name=$1
record=$(realpath "$2")
shift 2
inputs=()
samples=()
expect_folder=""
expect_code=""
while [ $# -gt 0 ]; do
  case $1 in
    --input) inputs+=("$(realpath "$2")"); shift 2 ;;
    --sample) samples+=("$2"); shift 2 ;;
    --expect) expect_folder=$(realpath "$2"); expect_code=$3; shift 3 ;;
    *) usage ;;
  esac
done
case $name in
  */*|.*|"") echo "record-case: the case's name is a folder name: $name" >&2; exit 1 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
report=0
if [ "$(head -n1 "$record" | tr -d '\r')" = "# tconctl report 1" ]; then
  # The record is everything after the report's last heading.
  sed -n '/^## AUX record\r\{0,1\}$/,$p' "$record" | tail -n +2 >"$scratch/report-record.txt"
  record=$scratch/report-record.txt
  report=1
fi
if [ "$(head -n1 "$record" | tr -d '\r')" != "# tcon-aux-record 1" ]; then
  echo "record-case: $record is not an AUX record of version 1" >&2
  exit 1
fi
program=$(sed -n 's/^# program: //p' "$record" | head -n1 | tr -d '\r')
program=${program,,}
case $program in
  zelvo|tavik|tconctl) ;;
  *) echo "record-case: the record comes from \"$program\", not zelvo, tavik or tconctl" >&2; exit 1 ;;
esac
arguments_json=$(sed -n 's/^# arguments: //p' "$record" | head -n1 | tr -d '\r')
jq -e 'type == "array" and all(type == "string")' <<<"$arguments_json" >/dev/null 2>&1 ||
  { echo "record-case: the record's arguments are not a list of strings" >&2; exit 1; }
mapfile -t arguments < <(jq -r '.[]' <<<"$arguments_json")
if [ "$(jq length <<<"$arguments_json")" != "${#arguments[@]}" ]; then
  echo "record-case: an argument in the record holds a line end" >&2
  exit 1
fi
if [ $report = 1 ] && [ "$(jq -r '.[0]' <<<"$arguments_json")" != report ]; then
  echo "record-case: the record in the report is not one of tconctl report" >&2
  exit 1
fi
if grep -q '^# cut short' "$record"; then
  echo "record-case: the record was cut short (its last line says so); it is not a whole run" >&2
  exit 1
fi

# Every argument that is not one of the program's own option words may name a file, and a file the
# run writes (dump FILE --force) would be written wherever it points: only plain names, in the
# case's own folder.
outside() {
  echo "record-case: the record's argument \"$1\" names a file outside the case's folder; refused" >&2
  exit 1
}
for argument in "${arguments[@]}"; do
  if [ "$program" = zelvo ]; then
    case ${argument,,} in /cfg|/fw|/version|/f) continue ;; esac
  fi
  case $argument in
    */*|*\\*|~*|..|.|*:*) outside "$argument" ;;
    panel.json|panel.json.lock|panel.flash.bin|trace.txt|record.txt|run.log)
      echo "record-case: the record's argument \"$argument\" names a file of the playback; refused" >&2
      exit 1 ;;
  esac
done

case_folder=${RECORD_CASE_FOLDER:-$root/tests/records}/$name
if [ -e "$case_folder" ]; then
  echo "record-case: $case_folder exists; remove it first to make the case again" >&2
  exit 1
fi

bin=${RECORD_CASE_BIN:-$root/build/native/bin}
if [ -z "${RECORD_CASE_BIN:-}" ] && { [ ! -x "$bin/$program" ] || [ ! -d "$root/build/native/samples" ]; }; then
  (cd "$root" && cmake --preset native >/dev/null &&
     cmake --build --preset native --target zelvo tavik tconctl ControlLib sample_images >/dev/null)
fi

run=$scratch/run
mkdir "$run"
cp "$record" "$run/record.txt"
for file in "${inputs[@]}"; do cp "$file" "$run/"; done
for file in "${samples[@]}"; do cp "$root/build/native/samples/$file" "$run/"; done
echo '{"replay": "record.txt", "trace": "trace.txt"}' >"$run/panel.json"
for argument in "${arguments[@]}"; do
  if [ -L "$run/$argument" ]; then outside "$argument"; fi
done
printf 'record-case: playing the record back to %s' "$program" >&2
[ ${#arguments[@]} -eq 0 ] || printf ' %q' "${arguments[@]}" >&2
printf ', in %s\n' "$run" >&2
code=0
(cd "$run" && TCON_SIM_PANEL=$run/panel.json ZELVO_LOG=$run/run.log \
   "$bin/$program" "${arguments[@]}" </dev/null >"$scratch/stdout.txt" 2>"$scratch/stderr.txt") || code=$?
if grep -q '^replay: ' "$run/trace.txt" 2>/dev/null; then
  echo "record-case: the record does not play back to $program:" >&2
  grep '^replay: ' "$run/trace.txt" >&2
  exit 1
fi
# The replay test wants every transaction of the record used: a run that ended before the record
# did is not the run that was recorded.
recorded=$(grep -cEv $'^(#.*)?\r?$' "$run/record.txt" || true)
# The EDID's reads over I2C are answered by the simulated panel itself, never from the record.
played=$(grep -v '^replay: ' "$run/trace.txt" 2>/dev/null | grep -cv ' i2c\( \|$\)' || true)
if [ "${played:-0}" != "$recorded" ]; then
  echo "record-case: the playback used ${played:-0} of the record's $recorded transactions;" \
    "it does not play back to its end" >&2
  exit 1
fi

# What the run wrote: everything but the panel's own files and what the case brought.
written=()
for file in "$run"/*; do
  base=$(basename "$file")
  case $base in panel.json|panel.flash.bin|panel.json.lock|tcon-state|trace.txt|record.txt) continue ;; esac
  if [ $report = 1 ] && [ "$base" = "${arguments[1]:-}" ]; then continue; fi
  brought=0
  for input in "${inputs[@]}" "${samples[@]}"; do
    [ "$(basename "$input")" = "$base" ] && brought=1
  done
  [ $brought = 1 ] || written+=("$base")
done

if [ -n "$expect_folder" ]; then
  [ "$code" = "$expect_code" ] ||
    { echo "record-case: the playback ended with $code, the recorded run with $expect_code" >&2; exit 1; }
  for base in "${written[@]}"; do
    cmp -s "$run/$base" "$expect_folder/$base" ||
      { echo "record-case: $base differs from the recorded run's" >&2; exit 1; }
  done
fi

mkdir -p "$case_folder/expected"
cp "$record" "$case_folder/record.txt"
for file in "${inputs[@]}"; do cp "$file" "$case_folder/"; done
for base in "${written[@]}"; do cp "$run/$base" "$case_folder/expected/"; done
# What the programs say of the machine's power and hold differs from one machine to the next
# ("[Power]", "[Hold]" lines): a case keeps none of it, and its playback is compared without it.
without_machine_lines() { grep -v -e '\[Power\] ' -e '\[Hold\] ' || true; }
if [ -f "$case_folder/expected/run.log" ]; then
  without_machine_lines <"$case_folder/expected/run.log" >"$scratch/run.log.kept"
  mv "$scratch/run.log.kept" "$case_folder/expected/run.log"
fi
# A report names the folder it was written in, which is the playback's own.
for output in stdout.txt stderr.txt; do
  text=$(without_machine_lines <"$scratch/$output"; printf x)
  text=${text%x}
  printf '%s' "${text//"$run/"/<folder>/}" >"$case_folder/expected/$output"
done
input_names=()
for file in "${inputs[@]}"; do input_names+=("$(basename "$file")"); done
list() { jq -cn '$ARGS.positional' --args "$@"; }
jq -n --arg program "$program" --argjson arguments "$arguments_json" --argjson code "$code" \
  --argjson inputs "$(list "${input_names[@]}")" --argjson samples "$(list "${samples[@]}")" \
  --argjson outputs "$(list "${written[@]}")" \
  '{program: $program, arguments: $arguments, exit_code: $code, inputs: $inputs,
    samples: $samples, outputs: $outputs}' >"$case_folder/case.json"
echo "$case_folder: $program ${arguments[*]} -> exit code $code, writes ${written[*]:-nothing}"
