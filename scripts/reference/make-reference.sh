#!/usr/bin/env bash
# Makes the users' references from the one source of each program's usage and exit codes, the
# pages in docs/: a man page (`man PROGRAM VERSION DOCS OUT`) or the Windows guide (`guide VERSION
# DOCS OUT`). pandoc is Debian's well-kept converter that writes both man pages and plain text from
# the same Markdown, so the two forms cannot drift apart.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

case ${1:-} in
man)
  program=$2 version=$3 docs=$4 out=$5
  # The page's first line names the program; the man page's title line says it instead.
  tail -n +2 "$docs/$program.md" |
    pandoc -f markdown-smart -t man -s --columns=64 --shift-heading-level-by=-1 \
      -M title="${program^^}" -M section=1 -M header="User Commands" \
      -M footer="panel-firmware-tools $version" \
      --lua-filter="$here/man-page.lua" -o "$out"
  ;;
guide)
  version=$2 docs=$3 out=$4
  {
    printf 'Panel firmware tools %s for Windows\n' "$version"
    printf '%s\n\n' '=================================='
    for page in windows-guide zelvo tavik tconctl; do
      tail -n +2 "$docs/$page.md" |
        pandoc -f markdown-smart -t plain --columns=100 --lua-filter="$here/plain-text.lua" |
        sed "1i\\$(head -n 1 "$docs/$page.md" | sed 's/^# //')\n$(head -n 1 "$docs/$page.md" | sed 's/^# //; s/./-/g')\n"
      printf '\n\n'
    done
  } | sed 's/$/\r/' > "$out"
  ;;
*)
  echo "usage: $0 man PROGRAM VERSION DOCS OUT | guide VERSION DOCS OUT" >&2
  exit 2
  ;;
esac
