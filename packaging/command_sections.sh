#!/bin/sh
# Writes, for help2man, one manual page section per command of a program,
# holding that command's own --help as it prints it.
#   command_sections.sh PROGRAM OUTPUT COMMAND...
set -eu
program=$1
output=$2
shift 2
{
  for command in "$@"; do
    printf '[COMANDO %s]\n.nf\n' "$command"
    # Backslashes and a leading dot or quote mean something to roff.
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    printf '.fi\n\n'
  done
} > "$output"
