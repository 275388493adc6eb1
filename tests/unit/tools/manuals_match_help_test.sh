#!/usr/bin/env bash
# manuals_match_help_test.sh <source dir> <quorix-cli> <quorix-ecf> <quorix-switch-sim> [<quorix>]
# The manual pages and quorix-cli's shell completions name exactly the options
# (long and short) the programs' --help texts name, and bash's completion offers
# quorix-cli's commands and each command's options; quorix-cli's --help texts fit
# 80 columns. A program's --help never opens a socket.
set -u
src=$1 cli=$2
shift 2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The long options a text names, one per line, sorted.
# A name may hold dots (--web.config.file, as the exporters spell it); a final one
# ends the sentence.
options_in() { grep -oE -- '(^|[^-[:alnum:]])--[a-z][a-z0-9.-]*[a-z0-9]' | grep -oE -- '--.*' | sort -u; }
# The short options ("-o", "-o," or "*-o*" as a manual page marks it).
shorts_in() { grep -oE -- '(^|[ (*])-[a-zA-Z]([ ,*]|$)' | grep -oE -- '-[a-zA-Z]' | sort -u; }

# same <what> <expected list> <actual list>: names both sides' differences.
same() {
  local missing extra
  missing=$(comm -23 <(sort -u <<<"$2") <(sort -u <<<"$3") | tr '\n' ' ')
  extra=$(comm -13 <(sort -u <<<"$2") <(sort -u <<<"$3") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$1 lacks: $missing"
  [ -z "$extra" ] || fail "$1 names what --help does not: $extra"
}

help_of() { timeout 10 "$@" --help 2>&1; }

# quorix-cli's commands, from the "commands:" block of its --help.
commands=$(help_of "$cli" | sed -n '/^commands:/,/^$/p' | awk 'NF > 1 {print $1}')
[ -n "$commands" ] || fail "quorix-cli --help lists no commands"
cli_help=$(help_of "$cli")
for c in $commands; do cli_help+=$'\n'$(help_of "$cli" "$c"); done

long=$(awk 'length > 80' <<<"$cli_help")
[ -z "$long" ] || fail "quorix-cli's --help has lines over 80 columns: $long"

# Each program's manual page against its --help (quorix-cli's with every command's).
for program in "$cli" "$@"; do
  [ -n "$program" ] || continue # quorix, in a tree built without Qt
  name=$(basename "$program")
  page=$src/docs/man/$name.1.scd
  [ -f "$page" ] || {
    fail "no manual page $page"
    continue
  }
  if [ "$program" = "$cli" ]; then help=$cli_help; else help=$(help_of "$program"); fi
  same "docs/man/$name.1.scd" "$(options_in <<<"$help")" "$(options_in <"$page")"
  [ "$program" = "$cli" ] &&
    same "docs/man/$name.1.scd's short options" "$(shorts_in <<<"$help")" "$(shorts_in <"$page")"
done

# zsh and fish: every option of the command line, and none besides.
cli_options=$(options_in <<<"$cli_help")
same "the zsh completion" "$cli_options" "$(options_in <"$src/packaging/completions/_quorix-cli")"
fish_options=$(grep '^complete ' "$src/packaging/completions/quorix-cli.fish" |
  grep -oE -- ' -l [a-z0-9.-]+' | sed 's/ -l /--/' | sort -u)
same "the fish completion" "$cli_options" "$fish_options"
cli_shorts=$(shorts_in <<<"$cli_help")
same "the zsh completion's short options" "$cli_shorts" \
  "$(grep -oE -- '[{,]-[a-zA-Z][+,]' "$src/packaging/completions/_quorix-cli" | grep -oE -- '-[a-zA-Z]' | sort -u)"
same "the fish completion's short options" "$cli_shorts" \
  "$(grep '^complete ' "$src/packaging/completions/quorix-cli.fish" | grep -oE -- ' -s [a-zA-Z]' | sed 's/ -s /-/' | sort -u)"

# offered <words...>: what bash's completion offers for the last word, sorted.
offered() {
  bash --norc --noprofile -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _quorix_cli quorix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' bash "$src/packaging/completions/quorix-cli.bash" "$@" 2>&1 | sort -u
}

registered=$(bash --norc --noprofile -c 'source "$1" && complete -p quorix-cli' bash \
  "$src/packaging/completions/quorix-cli.bash" 2>&1)
[ "$registered" = "complete -F _quorix_cli quorix-cli" ] || fail "bash registers: $registered"
same "bash's completion of the first word" "$commands"$'\n--help\n--version' "$(offered quorix-cli '')"
same "bash's completion of 'quorix-cli d'" "$(grep '^d' <<<"$commands")" "$(offered quorix-cli d)"
for c in $commands; do
  words=(quorix-cli "$c")
  if [ "$c" = monitor-file ]; then
    actions=$(help_of "$cli" "$c" | grep -oE 'quorix-cli monitor-file [a-z]+' | awk '{print $3}')
    same "bash's completion of 'quorix-cli monitor-file'" "$actions" "$(offered quorix-cli "$c" '')"
    words+=(show monitor.cfg)
  fi
  same "bash's completion of '${words[*]} --'" \
    "$(help_of "$cli" "$c" | options_in)"$'\n--help' "$(offered "${words[@]}" --)"
done
# Values and files after the options that take them.
same "bash's completion after --format" $'table\nwide\njson\ncsv' "$(offered quorix-cli discover --format '')"
same "bash's completion after -o" $'table\nwide\njson\ncsv' "$(offered quorix-cli -o '')"
# The command is found after the common options given before it.
same "bash's completion of 'quorix-cli -q --ecf F d'" "$(grep '^d' <<<"$commands")" \
  "$(offered quorix-cli -q --ecf F d)"
same "bash's completion of 'quorix-cli -w 2 discover --'" \
  "$(help_of "$cli" discover | options_in)"$'\n--help' "$(offered quorix-cli -w 2 discover --)"
same "bash's completion after set --ip-mode d" dhcp "$(offered quorix-cli set --ip-mode d)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/fw-1.hex" "$work/fw-2.hex"
same "bash's completion after upgrade --file" "$work/fw-1.hex"$'\n'"$work/fw-2.hex" \
  "$(offered quorix-cli upgrade --file "$work/fw")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s): bring docs/man/*.scd and packaging/completions/ in line with --help"
  exit 1
fi
echo "manual pages and completions match --help"
