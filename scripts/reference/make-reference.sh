#!/usr/bin/env bash
# Makes the users' references from the one source of each program's usage and exit codes, the
# pages in docs/: a man page (`man PROGRAM VERSION DOCS OUT`), the Windows guide (`guide VERSION
# DOCS OUT`), or one page as plain text for the package's documents (`text PAGE VERSION DOCS OUT`).
# pandoc is Debian's well-kept converter that writes both man pages and plain text from the same
# Markdown, so the forms cannot drift apart.
#
# The pages are also the build tree's documents. What only a build tree has (the simulated panel,
# the tests, the samples) stands between the lines "<!-- build tree -->" and
# "<!-- end build tree -->", and is left out here: an installed tool speaks of real panels only.
# Raw HTML is off, so that a placeholder such as <file> is text, not a tag that pandoc drops.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Where the package keeps the pages that the man pages refer to, and the pages the guide holds.
export REFERENCE_DOC_FOLDER=/usr/share/doc/panel-firmware-tools
export REFERENCE_DOC_PAGES="files panel-lock records linux-notebooks"
guide_pages="windows-guide zelvo tavik tconctl records files panel-lock"
export REFERENCE_GUIDE_PAGES=$guide_pages
reader=markdown-smart-raw_html

# A page's text without its first line (its title) and without the build tree's passages.
page_body() {
  sed '/^<!-- build tree -->$/,/^<!-- end build tree -->$/d' "$1" | tail -n +2
}

page_title() {
  head -n 1 "$1" | sed 's/^# //'
}

case ${1:-} in
man)
  program=$2 version=$3 docs=$4 out=$5
  # The man page's title line names the program.
  page_body "$docs/$program.md" |
    pandoc -f $reader -t man -s --columns=64 --shift-heading-level-by=-1 \
      -M title="${program^^}" -M section=1 -M header="User Commands" \
      -M footer="panel-firmware-tools $version" \
      --lua-filter="$here/man-page.lua" -o "$out"
  ;;
guide)
  version=$2 docs=$3 out=$4
  {
    printf 'Panel firmware tools %s for Windows\n' "$version"
    printf '%s\n\n' '=================================='
    for page in $guide_pages; do
      title=$(page_title "$docs/$page.md")
      printf '%s\n%s\n\n' "$title" "${title//?/-}"
      page_body "$docs/$page.md" |
        REFERENCE_FORM=guide pandoc -f $reader -t plain --columns=100 \
          --lua-filter="$here/plain-text.lua"
      printf '\n\n'
    done
  } | sed 's/$/\r/' > "$out"
  ;;
text)
  page=$2 version=$3 docs=$4 out=$5
  {
    title=$(page_title "$docs/$page.md")
    printf '%s (panel-firmware-tools %s)\n%s\n\n' "$title" "$version" \
      "$(printf '%s (panel-firmware-tools %s)' "$title" "$version" | sed 's/./=/g')"
    page_body "$docs/$page.md" |
      REFERENCE_FORM=text pandoc -f $reader -t plain --columns=100 \
        --lua-filter="$here/plain-text.lua"
  } > "$out"
  ;;
*)
  echo "usage: $0 man PROGRAM VERSION DOCS OUT | guide VERSION DOCS OUT | text PAGE VERSION DOCS OUT" >&2
  exit 2
  ;;
esac
