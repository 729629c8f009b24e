#!/bin/sh
# SPDX-License-Identifier: MIT
# The ABI guard fails on the changes it exists for and passes the rest: a
# fixture library is built on a scratch copy of the public header, its
# baseline taken, and changed copies are checked against that baseline.
#   abi_guard_test.sh SOURCE_DIR WORK_DIR C_COMPILER TRIPLET
set -eu
source=$1 work=$2 cc=$3 target=$4
guard="$source/tests/abi/abi_guard.sh"
fixture="$source/tests/abi/abi_guard_fixture.c"
fail() { echo "abi_guard_test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# build NAME SED_SCRIPT [CFLAGS...]: the fixture on a header copy that
# SED_SCRIPT changed, in $work/NAME/.
build() {
  name=$1 script=$2
  shift 2
  mkdir -p "$work/$name/include"
  sed "$script" "$source/include/OstraXi.h" >"$work/$name/include/OstraXi.h"
  # A case whose edit no longer matches the header would test nothing and
  # blame the guard: say what happened instead.
  if [ -n "$script" ] && cmp -s "$source/include/OstraXi.h" "$work/$name/include/OstraXi.h"; then
    fail "the case $name no longer changes include/OstraXi.h (its edit '$script' matches nothing): update the case"
  fi
  # shellcheck disable=SC2046
  "$cc" -g -O2 -shared -fPIC -I"$work/$name/include" $(pkg-config --cflags x11) "$@" \
    -o "$work/$name/libfixture.so" "$fixture" || fail "the fixture $name does not build"
}

# Every record in the description, as the library's build gives it when
# its sources use them all.
all=-fno-eliminate-unused-debug-types
arch=$(sh "$guard" arch "$target")
build base '' $all
mkdir -p "$work/abi"
sh "$guard" dump "$work/base/libfixture.so" "$work/base/include" "$work/abi/$arch.abi" || fail "abidw failed"
set +e
sh "$guard" check "$work/abi" "$target" "$work/base/libfixture.so" "$work/base/include" >"$work/base.out" 2>&1
status=$?
set -e
if [ $status -eq 77 ]; then cat "$work/base.out"; exit 77; fi
[ $status -eq 0 ] || { cat "$work/base.out"; fail "the guard refuses the library its baseline came from"; }

info='/^typedef struct _XDeviceInfo {/,/^} XDeviceInfo;/'
key='/^typedef struct {/,/^} XDeviceKeyEvent;/'
# name | header change | extra compiler flag | expected status | word the report names
while IFS='|' read -r name script flag expected word; do
  build "$name" "$script" $all $flag
  set +e
  sh "$guard" check "$work/abi" "$target" "$work/$name/libfixture.so" "$work/$name/include" >"$work/$name.out" 2>&1
  status=$?
  set -e
  if [ "$expected" = pass ]; then
    [ $status -eq 0 ] || { cat "$work/$name.out"; fail "$name: the guard refused a change outside the interface"; }
  else
    [ $status -eq 1 ] || { cat "$work/$name.out"; fail "$name: the guard let the change through (status $status)"; }
    grep -q -- "$word" "$work/$name.out" || { cat "$work/$name.out"; fail "$name: the report does not name $word"; }
  fi
  echo "abi_guard_test: $name: $expected"
done <<CASES
field_type|${info}s/    int num_classes;/    short num_classes;/||fail|num_classes
field_order|${info}{/    int num_classes;/d;s/    int use;/    int use;\n    int num_classes;/;}||fail|num_classes
unreachable_record|${key}s/    unsigned int keycode;/    unsigned short keycode;/||fail|keycode
record_size|${key}s/    int axis_data\[6\];/    int axis_data[8];/||fail|axis_data
added_function||-DFIXTURE_EXTRA_FUNCTION|fail|fixture_extra
inner_type||-DFIXTURE_INNER_TYPE=long|pass|
xlib_inner_types||-DFIXTURE_XLIB_INNER_TYPES|pass|
comment_only|s/the device's id, 0 to 255/the id, 0 to 255/||pass|
lines_moved|1s/^/\n\n\n/||pass|
CASES

# check_against NAME BASELINE_DIR EXPECTED_STATUS WORD: the base fixture
# checked against another baseline directory.
check_against() {
  set +e
  sh "$guard" check "$2" "$target" "$work/base/libfixture.so" "$work/base/include" >"$work/$1.out" 2>&1
  status=$?
  set -e
  [ $status -eq "$3" ] && grep -q -- "$4" "$work/$1.out" ||
    { cat "$work/$1.out"; fail "$1: status $status, expected $3 with a report naming '$4'"; }
  echo "abi_guard_test: $1: status $3"
}

# A baseline that abidiff reads as the same interface but that dump would
# not write (edited by hand, or left stale) fails: the baseline must be
# exactly what regenerating it gives.
mkdir -p "$work/stale"
sed "s/<abi-instr \(.*\)path='[^']*'/<abi-instr \1path='old.h'/" "$work/abi/$arch.abi" >"$work/stale/$arch.abi"
cmp -s "$work/abi/$arch.abi" "$work/stale/$arch.abi" && fail "stale: the edit of the baseline changed nothing"
check_against stale "$work/stale" 1 "tools/update-abi $arch"

# An architecture without a baseline is said so, and not failed.
mkdir -p "$work/none"
check_against no_baseline "$work/none" 77 "no baseline for this architecture ($arch"

# A record that no source uses is missing from the description; the guard
# says so instead of passing it unseen.
build unused ''
mkdir -p "$work/unused-abi"
sh "$guard" dump "$work/unused/libfixture.so" "$work/unused/include" "$work/unused-abi/$arch.abi"
set +e
sh "$guard" check "$work/unused-abi" "$target" "$work/unused/libfixture.so" "$work/unused/include" >"$work/unused.out" 2>&1
status=$?
set -e
[ $status -eq 1 ] && grep -q "cannot see them:.* _XKeyInfo" "$work/unused.out" ||
  { cat "$work/unused.out"; fail "unused: the guard did not name the records it cannot see"; }
echo "abi_guard_test: unused records: named"
