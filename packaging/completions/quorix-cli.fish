# fish completion for quorix-cli

set -l commands discover poll set password dhcp-refresh upgrade monitor-file serve
complete -c quorix-cli -f
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a discover -d 'list the switches on every network of this PC'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a poll -d 'check which switches answer'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a set -d "change a switch's IP settings, name, location, group interval"
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a password -d "change a switch's password"
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a dhcp-refresh -d 'make a DHCP switch ask for its address again'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a upgrade -d 'upload firmware to one or many switches'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a monitor-file -d 'show, edit or export a Monitor List file'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -a serve -d 'poll the switches and serve their state over HTTP'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -l help -d 'print the usage'
complete -c quorix-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'

# Options by command: the condition names every command that takes the option.
complete -c quorix-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d "print the command's usage"
# The common options may also come before the command.
complete -c quorix-cli -l ecf -r -F -d 'read define.ecf from FILE'
complete -c quorix-cli -s q -l quiet -d 'print nothing on standard output'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from monitor-file serve' -s w -l wait -x -d 'seconds to wait for answers'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from monitor-file serve' -l timeout -x -d 'the same as --wait'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from serve' -s o -l format -x -a 'table wide json csv' -d 'output format'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from serve' -l wide -d 'the table with all its columns'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from serve' -l fields -x -d 'print only these keys, in this order'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from serve' -l no-header -d 'leave out the header line'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from poll monitor-file serve' -l retries -x -d 'send again up to N times'
complete -c quorix-cli -n '__fish_seen_subcommand_from discover' -l expect -x -d 'done as soon as N switches answered'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from discover poll monitor-file serve' -l password-file -r -F -d 'read the password from FILE'
complete -c quorix-cli -n 'not __fish_seen_subcommand_from discover poll monitor-file serve' -l password-stdin -d 'read the password from standard input'
complete -c quorix-cli -n '__fish_seen_subcommand_from poll serve' -l monitor-file -r -F -d 'the Monitor List file to poll'
complete -c quorix-cli -n '__fish_seen_subcommand_from poll' -l once -d "print each switch's state once"
complete -c quorix-cli -n '__fish_seen_subcommand_from poll' -l watch -d 'print each change of state'
complete -c quorix-cli -n '__fish_seen_subcommand_from poll serve' -l interval -x -d 'seconds between polls'
complete -c quorix-cli -n '__fish_seen_subcommand_from serve' -l listen -x -d 'address and port to serve on'
complete -c quorix-cli -n '__fish_seen_subcommand_from serve' -l discover-every -x -d 'also watch what a discovery finds, every SECONDS'
complete -c quorix-cli -n '__fish_seen_subcommand_from serve' -l web.config.file -r -F -d "TLS and basic authentication (the exporters' web configuration)"
complete -c quorix-cli -n '__fish_seen_subcommand_from discover serve' -l target -x -d 'poll this address or every host of this range'
complete -c quorix-cli -n '__fish_seen_subcommand_from poll' -l for -x -d 'seconds to watch'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l ip-mode -x -a 'static dhcp bootp' -d 'IP mode'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l ip -x -d 'IP address'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l mask -x -d 'subnet mask'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l gateway -x -d 'gateway'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l name -x -d 'system name'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l location -x -d 'location'
complete -c quorix-cli -n '__fish_seen_subcommand_from set' -l group-interval -x -d 'group interval'
complete -c quorix-cli -n '__fish_seen_subcommand_from upgrade' -l file -r -F -d 'firmware image'
complete -c quorix-cli -n '__fish_seen_subcommand_from upgrade' -l parallel -x -d 'switches at a time'
complete -c quorix-cli -n '__fish_seen_subcommand_from monitor-file; and not __fish_seen_subcommand_from show export add remove' -a 'show export add remove'
complete -c quorix-cli -n '__fish_seen_subcommand_from show export add remove' -F
