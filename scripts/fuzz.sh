#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time on a copy of its
# committed corpus, so a run never adds files to the repository. Fails when a target finds a
# crash, a leak, a timeout or a broken check; what it found is kept in build/fuzz/findings.
# FUZZ_SECONDS sets the time per target (60 by default).
set -euo pipefail

cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
targets=(vec_loader_fuzz command_line_fuzz frame_decoder_fuzz)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run_target() {
  local target="$1"
  local corpus="build/fuzz/corpus/$target"
  local findings="build/fuzz/findings/$target"
  rm -rf "$corpus" "$findings"
  mkdir -p "$corpus" "$findings"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  # libFuzzer writes new inputs into the first folder it is given: the copy.
  if "build/fuzz/bin/$target" "$corpus" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      >"build/fuzz/$target.log" 2>&1; then
    echo "$target: no crash in ${seconds}s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' \
      "build/fuzz/$target.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$target: FAILED, see build/fuzz/$target.log and $findings" >&2
    tail -n 40 "build/fuzz/$target.log" >&2
    return 1
  fi
}

# One per core (`make test` says how many; two otherwise), so each gets a core for its whole time.
at_once="${FUZZ_JOBS:-2}"
failed=0
for ((first = 0; first < ${#targets[@]}; first += at_once)); do
  pids=()
  for target in "${targets[@]:first:at_once}"; do
    run_target "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
done
exit "$failed"
