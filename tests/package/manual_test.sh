#!/bin/sh
# The manual pages: clean for mandoc's checker and for man itself, and iictest-bench's page
# names exactly the options that its --help names.
set -eu
. "$(dirname "$0")/lib.sh"
need mandoc man
source=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

mandoc -T lint -W style "$source/man/iictest-data.1" "$source/man/iictest-bench.1" \
    "$source/man/iictest-i2cdev.1" \
    "$build/packaging/man/iictest-ctrl.1" || fail "mandoc finds fault with the pages"
for page in "$build"/packaging/man/*.1.gz; do
    MANWIDTH=80 man -l --warnings "$page" >"$out/page" 2>"$out/warnings"
    [ ! -s "$out/warnings" ] || fail "man on $page: $(cat "$out/warnings")"
    grep -q 'EXIT STATUS' "$out/page" || fail "$page shows no EXIT STATUS"
done

# The options --help lists ("  --device KIND@ADDR...", "  --help, -h"), and those the page's
# OPTIONS list (".BI \-\-device ...", ".BR \-\-help ", " \-h"), a word each.
"$build/iictest-bench" --help | grep -oE '^  --[a-z-]+(, -h)?' | grep -oE -- '-[-a-z]+' |
    LC_ALL=C sort >"$out/help"
sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$source/man/iictest-bench.1" | grep -A1 '^\.TP' |
    grep -E '^\.B' | grep -oE ' (\\-)+[a-z]+(\\-[a-z]+)*' | sed 's/[\\ ]//g' |
    LC_ALL=C sort >"$out/page"
diff "$out/help" "$out/page" >"$out/diff" || fail "--help and the page differ:
$(cat "$out/diff")"
[ "$(wc -l <"$out/help")" -ge 12 ] || fail "too few options found: $(cat "$out/help")"
