# bash completion for quorix-cli

_quorix_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local commands="discover poll set password dhcp-refresh upgrade monitor-file serve"
  local output="--format --wide --fields --no-header"
  local common="--quiet --ecf"
  local wait="--wait --timeout"
  local change="$wait --retries $output --password-file --password-stdin $common"
  # The common options may come before the command: it is the first other word.
  local at=1
  while [ "$at" -lt "$cword" ] && [[ ${words[at]} == -* ]]; do
    case ${words[at]} in
      --ecf | --format | --fields | --wait | --timeout | --retries | --password-file | -o | -w)
        at=$((at + 1))
        ;;
    esac
    at=$((at + 1))
  done
  if [ "$cword" -eq "$at" ]; then
    local first="$commands --help --version"
    [[ $cur == -* ]] && first+=" $change"
    mapfile -t COMPREPLY < <(compgen -W "$first" -- "$cur")
    return
  fi

  local options
  local command=${words[at]}
  case $command in
    discover) options="$wait --expect --target --retries $output $common" ;;
    poll) options="--monitor-file --once --watch --interval --for $wait $output $common" ;;
    set) options="--ip-mode --ip --mask --gateway --name --location --group-interval $change" ;;
    password | dhcp-refresh) options=$change ;;
    upgrade) options="--file --parallel $change" ;;
    serve) options="--listen --interval --monitor-file --discover-every --target --web.config.file $common" ;;
    monitor-file)
      if [ "$cword" -eq $((at + 1)) ]; then
        mapfile -t COMPREPLY < <(compgen -W "show export add remove" -- "$cur")
        return
      fi
      options="$output $common"
      ;;
    # The value of an option before the command.
    *) [ "$at" -gt "$cword" ] || return ;;
  esac

  case $prev in
    --format | -o)
      if [ "$command" = monitor-file ] && [ "${words[at + 1]}" = export ]; then
        mapfile -t COMPREPLY < <(compgen -W "json csv" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "table wide json csv" -- "$cur")
      fi
      return
      ;;
    --ip-mode)
      mapfile -t COMPREPLY < <(compgen -W "static dhcp bootp" -- "$cur")
      return
      ;;
    --ecf | --file | --monitor-file | --password-file | --web.config.file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --wait | -w | --timeout | --interval | --for | --parallel | --ip | --mask | --gateway | --name | \
      --location | --group-interval | --listen | --discover-every | --target | --expect | \
      --retries | --fields)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
  elif [ "$command" = monitor-file ] && [ "$cword" -eq $((at + 2)) ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null
  fi
}
complete -F _quorix_cli quorix-cli
