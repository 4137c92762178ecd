#!/bin/sh
# tarvelio-cli as help2man runs it: its own --help and --version, with the
# exit status's heading in the form that help2man makes a section of.
"$TARVELIO_CLI" "$@" | sed 's/^Exit status:$/*Exit status*/'
