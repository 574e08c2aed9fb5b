# shellcheck shell=bash
# Sourced by the scripts that take --help: prints the comment block at the top of a
# script (after its #! line) without the comment marks.
print_script_help() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$1"; }
