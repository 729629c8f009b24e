#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file of the tree names its licence in an
# SPDX-License-Identifier line among its first lines, and COPYING holds the
# licence's text: a file added without it fails here, not in a reviewer's
# hands.
#   licence_check.sh SOURCE_DIR
set -eu
source=$1
cd "$source"
fail() { echo "licence_check: $*" >&2; exit 1; }

grep -q '^Permission is hereby granted, free of charge' COPYING 2>/dev/null ||
  fail "COPYING does not hold the MIT licence's text"

# The sources by kind (data such as the fuzz seeds and the ABI baselines
# have no comment syntax and are not sources).
files=$(for dir in src include tests tools cmake docs bench fuzz debian/tests; do
          [ ! -d "$dir" ] || find "$dir" \
          \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.py' -o -name '*.sh' \
             -o -name '*.cmake' -o -name '*.in' -o -name '*.map' -o -name '*.supp' \
             -o -name CMakeLists.txt \) -type f
        done
        find tools -maxdepth 1 -type f -perm -u+x
        [ ! -d debian/tests ] || find debian/tests -type f -perm -u+x
        echo CMakeLists.txt debian/rules debian/run-suite .ci/run)
missing=""
checked=0
for file in $files; do
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || missing="$missing $file"
done
[ -z "$missing" ] || fail "no SPDX-License-Identifier: MIT line at the head of:$missing"
echo "licence_check: $checked source files name the MIT licence"
