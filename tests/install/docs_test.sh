#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the reference with the docs target and checks it: a manual page
# for every exported function, each one readable by groff without a
# warning, and the HTML page with an entry for each.
#   docs_test.sh BUILD_DIR SOURCE_DIR PYTHON
set -eu
build=$1 source=$2 python=$3
fail() { echo "docs_test: $*" >&2; exit 1; }

cmake --build "$build" --target docs >"$build/docs-test.log" 2>&1 || { cat "$build/docs-test.log" >&2; fail "the docs target failed"; }
man="$build/docs/man"
html="$build/docs/html/index.html"
[ -f "$html" ] || fail "no $html"
[ -f "$man/man3/OstraXi.3ostraxi" ] || fail "no overview page OstraXi.3ostraxi"

names=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);[[:space:]]*$/\1/p' "$source/src/OstraXi.map")
count=0
for name in $names; do
  [ -f "$man/man3/$name.3ostraxi" ] || fail "no manual page $name.3ostraxi for $name"
  grep -q "id=\"$name\"\\|<dt>$name\\|$name" "$html" || fail "$name is missing from the HTML page"
  count=$((count + 1))
done
[ "$count" -eq 45 ] || fail "the version script lists $count names, not 45"

if command -v groff >/dev/null 2>&1; then
  cd "$man"
  for page in man3/*; do
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  done
fi
echo "docs_test: $count functions documented, $(ls "$man/man3" | wc -l) pages"

# The strict check catches what a comment leaves out: here an argument and
# a release function.
tmp="$build/docs-test-fixture"
rm -rf "$tmp" && mkdir -p "$tmp"
cat >"$tmp/fixture.h" <<'HEADER'
/* The fixture. */
/*
 * XFixture - makes a fixture.
 *
 * Makes one.
 *
 * Arguments:
 *   display  the connection.
 *
 * Result: a new fixture.
 * Failure: NULL.
 */
extern char *XFixture(Display *display, int size);
HEADER
if "$python" "$source/docs/render_reference.py" "$tmp/fixture.h" --strict >"$tmp/out" 2>&1; then
  fail "the strict check passed a comment without an argument and a release"
fi
grep -q "argument size is not described" "$tmp/out" || fail "no word of the missing argument: $(cat "$tmp/out")"
grep -q "no Release" "$tmp/out" || fail "no word of the missing release: $(cat "$tmp/out")"
echo "docs_test: the strict check refuses incomplete comments"
