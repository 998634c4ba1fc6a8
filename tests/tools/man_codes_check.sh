#!/usr/bin/env bash
# Every code of the message catalogs the checker shows has its entry in
# the list of codes of the checker's manual page: a `.It Li CODE` line of
# it. A code is the first string of a diag_message initializer; the
# initializers are read with line breaks and comments out of the way, so
# that however one is wrapped, its code is found. A catalog whose
# declarations outnumber the codes found is itself an error: the reading
# below would have missed one.
#
# Usage: tests/tools/man_codes_check.sh PAGE CATALOG...
set -eu
page=$1
shift

# The codes of one catalog, one a line, in order and with repeats.
codes_of() {
    # Whole-line comments, and a comment after an opening brace or a comma
    # (where it could stand between "{" and the code); a "//" inside a
    # format string is left alone. Then the file as one line.
    sed -E 's|^[[:space:]]*//.*$||; s|([{,])[[:space:]]*//.*$|\1|' "$1" | tr '\n' ' ' |
        grep -oE 'diag_message[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*=?[[:space:]]*\{[[:space:]]*"[^"]*"' |
        sed -E 's/.*"([^"]*)"$/\1/'
}

# The codes the page lists, one a line.
listed=$(sed -nE 's/^\.It Li ([a-z0-9-]+)$/\1/p' "$page")

failed=0
for catalog in "$@"; do
    codes=$(codes_of "$catalog")
    declared=$(sed -E 's|^[[:space:]]*//.*$||' "$catalog" |
        grep -oE 'diag_message[[:space:]]+[A-Za-z_][A-Za-z0-9_]*' | wc -l)
    found=$(grep -c . <<< "$codes" || :)
    if [ "$found" = 0 ] || [ "$found" != "$declared" ]; then
        echo "$catalog: $declared messages declared, $found codes read"
        failed=1
    fi
    while read -r code; do
        if ! grep -qxF -- "$code" <<< "$listed"; then
            echo "$catalog: code $code is not in the list of codes of $page"
            failed=1
        fi
    done < <(sort -u <<< "$codes")
done
[ "$failed" = 0 ] && echo "every code is in the manual page"
exit "$failed"
