#!/usr/bin/env bash
# An operand the migration ignores, with the document printed on a
# terminal: the warning says that the terminal shows a password, and says
# nothing of it when standard output is a file or the document holds none.
#
# Usage: tests/tools/cfgmigrate_terminal_check.sh MIGRATE V0-FILE
set -u
migrate=$(realpath "$1")
v0=$(realpath "$2")
command -v script > /dev/null || { echo "script not found (Debian package bsdutils)"; exit 77; }

work=$(mktemp -d -t cfgmigrate-terminal.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
sed 's|<sourcepassword>[^<]*</sourcepassword>||' "$v0" > no-password.xml

failed=0
said='it holds a password, which this terminal shows'
# on_terminal FILE: what the migration prints with standard output and
# standard error on a terminal.
on_terminal() {
    script -qec "$(printf '%q ' "$migrate" -0 "$1" new.conf)" /dev/null < /dev/null
}

on_terminal "$v0" > terminal.txt
grep -q "ignored operand \"new.conf\": .*; $said" terminal.txt ||
    { echo "no word of the password on the terminal:"; cat terminal.txt; failed=1; }
on_terminal no-password.xml > terminal.txt
if grep -q "$said" terminal.txt; then
    echo "a password said to be shown where the document holds none"
    failed=1
fi
"$migrate" -0 "$v0" new.conf > document.xml 2> messages.txt
if grep -q "$said" messages.txt || ! grep -q 'ignored operand "new.conf"' messages.txt; then
    echo "standard output to a file:"
    cat messages.txt
    failed=1
fi
[ ! -e new.conf ] || { echo "the operand was written"; failed=1; }
exit "$failed"
