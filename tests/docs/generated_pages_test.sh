#!/usr/bin/env bash
# Every page the packages carry, made from docs/ as the packages make it: no placeholder of the
# source (<file>, <journal>, ...) is lost on the way (pandoc once took them for HTML and dropped
# them, leaving "panel ): run tconctl recover"), and none speaks of what only a build tree has.
# Argument: the source tree.
set -euo pipefail
root=$1
docs=$root/docs
reference=$root/scripts/reference/make-reference.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A page's text as a reader gets it from the source or from a generated page, on one line: roff's
# escapes and the line breaks of either form do not count.
flat() { sed 's/\\-/-/g; s/\\\[aq\]/'"'"'/g; s/\r$//' "$1" | tr '\n' ' ' | tr -s ' \t' '  '; }
# What of a page the packages carry: the build tree's passages left out.
users_part() { sed '/^<!-- build tree -->$/,/^<!-- end build tree -->$/d' "$1"; }

check() { # SOURCE_PAGES... -- GENERATED
  local sources=() generated
  while [ "$1" != -- ]; do sources+=("$1"); shift; done
  generated=$2
  local text
  text=$(flat "$generated")
  [ -n "$text" ] || { fail "$(basename "$generated") is empty"; return; }
  local page placeholder
  for page in "${sources[@]}"; do
    users_part "$docs/$page.md" >"$work/source.md"
    while IFS= read -r placeholder; do
      [ -n "$placeholder" ] || continue
      grep -qF -- "$placeholder" <<<"$text" ||
        fail "$(basename "$generated") lost the placeholder $placeholder of docs/$page.md"
    done < <(flat "$work/source.md" | grep -oE '<[a-z][a-z .-]*>' | sort -u)
  done
  local word
  for word in 'simulated' 'build tree' 'build/native' 'make demo' 'make test' 'tests/' 'scripts/'; do
    if grep -qiF -- "$word" <<<"$text"; then
      fail "$(basename "$generated") speaks of \"$word\", which only a build tree has:"
      grep -oiE -- ".{0,60}$word.{0,40}" <<<"$text" | head -3 >&2
    fi
  done
}

for program in zelvo tavik tconctl; do
  bash "$reference" man "$program" 0.0 "$docs" "$work/$program.1"
  check "$program" -- "$work/$program.1"
done
for page in files panel-lock records linux-notebooks; do
  bash "$reference" text "$page" 0.0 "$docs" "$work/$page.txt"
  check "$page" -- "$work/$page.txt"
done
bash "$reference" guide 0.0 "$docs" "$work/guide.txt"
check windows-guide zelvo tavik tconctl records files panel-lock -- "$work/guide.txt"

# The check finds what it is for: a page read with raw HTML on loses its placeholders.
printf '# t\n\nJournal waiting : <file> (panel <sink identification as hex>): run\n' >"$work/t.md"
tail -n +2 "$work/t.md" | pandoc -f markdown-smart -t plain >"$work/t.txt"
if grep -qF '<file>' "$work/t.txt"; then
  fail "pandoc keeps <file> with raw HTML on: the check above may prove nothing"
fi

[ $failures -eq 0 ] || exit 1
echo "generated pages: every placeholder kept, no build-tree words"
