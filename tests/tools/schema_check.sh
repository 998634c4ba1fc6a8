#!/usr/bin/env bash
# The installed schema against the programs, used as an administrator
# uses it: xmllint --relaxng, by its catalog name, on documents read as
# the client reads them (--noent). Every document the migration writes
# (the golden cases' outputs, each bundled example migrated, and its
# effective configuration) is valid; every golden input the checker
# accepts is valid; a misspelt element is refused by the schema and by
# the checker; and the compact syntax, turned into the XML syntax by a
# converter that is not ours, gives the same verdict as the XML syntax on
# every one of these documents.
#
# Usage: schema_check.sh CMAKE BUILD MIGRATE CHECK SOURCE
# Exit 77 (skipped) where xmllint or rnc2rng is missing (scripts/deps test
# installs them, as root).
set -eu
cmake=$1 build=$2 migrate=$3 check=$4 source=$5

for tool in xmllint rnc2rng; do
    if ! command -v "$tool" > /dev/null; then
        echo "$tool not found (scripts/deps test installs it): schema not checked"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" > /dev/null
schemas=$work/prefix/share/xml/onyxcast
export XML_CATALOG_FILES=$schemas/catalog.xml
rnc2rng "$schemas/onyxcast.rnc" > "$work/compact.rng"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# valid SCHEMA FILE: the schema named as a document would name it.
valid() {
    xmllint --noout --noent --nonet --relaxng "$1" "$2" > /dev/null 2>&1
}

# judge FILE WANT: the verdict of both syntaxes on FILE, which must be
# WANT (valid, invalid or either).
judge() {
    local file=$1 want=$2 xml=invalid compact=invalid
    valid urn:onyxcast:config-1.rng "$file" && xml=valid
    valid "$work/compact.rng" "$file" && compact=valid
    [ "$xml" = "$compact" ] || fail "$file: $xml under the XML syntax, $compact under the compact one"
    if [ "$want" != either ] && [ "$xml" != "$want" ]; then
        fail "$file: $xml, not $want"
        xmllint --noout --noent --nonet --relaxng urn:onyxcast:config-1.rng "$file" 2>&1 | head -5
    fi
}

documents=0
accepted=0
refused=0

# What the migration wrote in its golden cases.
for out in "$source"/tests/cli/*/expected.stdout; do
    grep -q '^<onyxcast>' "$out" || continue
    judge "$out" valid
    documents=$((documents + 1))
done

# Each bundled example migrated, and its effective configuration.
for example in "$source"/examples/*.xml; do
    name=$(basename "$example" .xml)
    "$migrate" -0 "$example" > "$work/$name.xml" 2> /dev/null || continue
    chmod 600 "$work/$name.xml"
    "$check" -a "$work/$name.xml" > "$work/$name-all.xml" 2> /dev/null ||
        fail "$name: the checker refuses the migrated example"
    judge "$work/$name.xml" valid
    judge "$work/$name-all.xml" valid
    documents=$((documents + 2))
done
[ -f "$work/station.xml" ] || fail "the example station.xml did not migrate"

# Every input of the golden cases: what the checker accepts is valid.
for input in "$source"/tests/cli/*/*.xml; do
    [ -f "$input" ] || continue
    cp "$input" "$work/input.xml"
    chmod 600 "$work/input.xml"
    if "$check" -q "$work/input.xml" > /dev/null 2>&1; then
        judge "$work/input.xml" valid
        accepted=$((accepted + 1))
    else
        judge "$work/input.xml" either
        refused=$((refused + 1))
    fi
done

# A misspelt element.
sed 's|<hostname>\(.*\)</hostname>|<hostnme>\1</hostnme>|' "$work/station.xml" > "$work/misspelt.xml"
chmod 600 "$work/misspelt.xml"
cmp -s "$work/station.xml" "$work/misspelt.xml" && fail "nothing misspelt"
judge "$work/misspelt.xml" invalid
"$check" -q "$work/misspelt.xml" > /dev/null 2>&1 && fail "the checker accepts <hostnme>"

# A document that names its schema as the manual page shows stays valid.
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<?xml-model href="urn:onyxcast:config-1.rng" schematypens="http://relaxng.org/ns/structure/1.0"?>'
    sed 1d "$work/station.xml"
} > "$work/with-model.xml"
judge "$work/with-model.xml" valid

echo "$documents documents written by the programs, $accepted golden inputs accepted and" \
    "$refused refused by the checker"
exit "$failed"
