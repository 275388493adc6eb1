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
  if [ "$cword" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi

  local options
  local output="--format --fields --no-header --quiet"
  local change="--wait --retries $output --password-file --password-stdin --ecf"
  case ${words[1]} in
    discover) options="--wait --expect --target --retries $output --ecf" ;;
    poll) options="--monitor-file --once --watch --interval --for --wait $output --ecf" ;;
    set) options="--ip-mode --ip --mask --gateway --name --location --group-interval $change" ;;
    password | dhcp-refresh) options=$change ;;
    upgrade) options="--file --parallel $change" ;;
    serve) options="--listen --interval --monitor-file --discover-every --target --ecf --web.config.file" ;;
    monitor-file)
      if [ "$cword" -eq 2 ]; then
        mapfile -t COMPREPLY < <(compgen -W "show export add remove" -- "$cur")
        return
      fi
      options="--format"
      ;;
    *) return ;;
  esac

  case $prev in
    --format)
      if [ "${words[1]}" = monitor-file ] && [ "${words[2]}" = export ]; then
        mapfile -t COMPREPLY < <(compgen -W "json csv" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "table json csv" -- "$cur")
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
    --wait | --interval | --for | --parallel | --ip | --mask | --gateway | --name | --location | \
      --group-interval | --listen | --discover-every | --target | --expect | --retries | --fields)
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
  elif [ "${words[1]}" = monitor-file ] && [ "$cword" -eq 3 ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    compopt -o filenames 2>/dev/null
  fi
}
complete -F _quorix_cli quorix-cli
