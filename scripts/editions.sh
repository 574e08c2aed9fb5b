# shellcheck shell=bash
# Sourced by the shell scripts that need the release's editions: read_editions fills
# `editions` (the codes, in the table's order) and, by code, `edition_document` (empty
# for the edition whose document is the one in the library), `edition_guide`,
# `edition_entries` and `edition_readme`, from resources/release/editions.txt through
# scripts/editions.py, the table's one reader. It returns non-zero, having said why,
# when the table cannot be read.
# The arrays are filled for the script that sources this one, which shellcheck does
# not see from here: they are not unused (SC2034).
# shellcheck disable=SC2034
read_editions() {
  local root="$1" table code document guide entries readme
  table=$(python3 "$root/scripts/editions.py" list document guide entries readme) || return 1
  editions=()
  declare -gA edition_document=() edition_guide=() edition_entries=() edition_readme=()
  while IFS=$'\t' read -r code document guide entries readme; do
    editions+=("$code")
    [ "$document" = - ] && document=
    edition_document[$code]=$document
    edition_guide[$code]=$guide
    edition_entries[$code]=$entries
    edition_readme[$code]=$readme
  done <<<"$table"
}
