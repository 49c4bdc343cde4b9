#!/usr/bin/env bash
# Runs each make target given, in order, whatever the earlier ones ended with; then prints each
# step's time and outcome and fails if any step failed.
set -uo pipefail
cd "$(dirname "$0")/.."

names=()
seconds=()
outcomes=()
failed=0
for target in "$@"; do
    echo "==== make $target"
    started=$SECONDS
    if make --no-print-directory "$target"; then
        outcome=passed
    else
        outcome=FAILED
        failed=1
    fi
    names+=("$target")
    seconds+=($((SECONDS - started)))
    outcomes+=("$outcome")
    echo "==== make $target: $outcome after ${seconds[-1]} s"
done

echo
echo "==== Summary"
total=0
for i in "${!names[@]}"; do
    printf '  %-16s %6s s  %s\n' "${names[$i]}" "${seconds[$i]}" "${outcomes[$i]}"
    total=$((total + seconds[i]))
done
printf '  %-16s %6s s\n' "in all" "$total"
exit "$failed"
