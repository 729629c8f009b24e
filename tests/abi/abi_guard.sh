#!/bin/sh
# SPDX-License-Identifier: MIT
# The ABI guard: the library's binary interface as libabigail describes it,
# and the check of a build against the stored description.
#   abi_guard.sh dump LIBRARY HEADERS_DIR OUT
#       writes LIBRARY's description (abidw) to OUT.
#   abi_guard.sh check BASELINE LIBRARY HEADERS_DIR
#       fails with abidiff's report when an exported function, or the layout,
#       a field's type or the size of any record of the headers in
#       HEADERS_DIR, differs from BASELINE. Exit 77 (skipped) when LIBRARY
#       cannot be compared like with like: no abigail-tools, no debug
#       information, or a compiler other than g++, which the baseline comes
#       from.
set -eu

fail() { echo "abi_guard: $*" >&2; exit 1; }
skip() { echo "abi_guard: skipped: $*"; exit 77; }

# --load-all-types: the event records and the class, feedback and control
# records are reached through casts, never through a function's signature.
# Short locations and hashed type ids keep the description independent of
# the checkout's place and make a deliberate change a small diff.
dump() {
  abidw --headers-dir "$2" --load-all-types --drop-undefined-syms --short-locs \
    --no-corpus-path --no-comp-dir-path --type-id-style hash --out-file "$3" "$1"
}

# The records a header defines: the struct tag, or the typedef name of an
# untagged struct.
records() {
  awk '/^typedef struct [A-Za-z_0-9]* *\{/ { tag = ($3 == "{") ? "" : $3; open = 1; next }
       open && /^} *[A-Za-z_][A-Za-z0-9_]*;/ { name = $2; sub(/;.*/, "", name)
                                                print (tag != "" ? tag : name); open = 0 }' "$@"
}

# Every name the headers give a type: the records' tags and typedef names,
# and the other typedefs.
public_names() {
  sed -n -e 's/^typedef struct \([A-Za-z_][A-Za-z0-9_]*\) *{.*/\1/p' \
         -e 's/^} *\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' \
         -e 's/^typedef [^{(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$@" | sort -u
}

mode=${1:-}
case $mode in
dump)
  [ $# -eq 4 ] || fail "usage: abi_guard.sh dump LIBRARY HEADERS_DIR OUT"
  dump "$2" "$3" "$4"
  ;;

check)
  [ $# -eq 4 ] || fail "usage: abi_guard.sh check BASELINE LIBRARY HEADERS_DIR"
  baseline=$2 lib=$3 headers=$4
  [ -f "$baseline" ] || fail "no baseline $baseline (tools/update-abi writes it)"
  command -v abidw >/dev/null && command -v abidiff >/dev/null ||
    skip "abidw and abidiff are not installed (package abigail-tools)"
  readelf -S "$lib" | grep -q '\.debug_info' ||
    skip "$lib has no debug information; build RelWithDebInfo or Debug to check it"
  producer=$(readelf --debug-dump=info "$lib" 2>/dev/null | sed -n 's/.*DW_AT_producer.*: \(.*\)$/\1/p' | head -n 1)
  case $producer in
  "GNU C"*) ;;
  # libabigail reads clang's description of the same records differently
  # (its lambdas come out as untagged structs that it pairs with the
  # header's), so only a g++ build is compared with the g++ baseline.
  *) skip "$lib was built by '$producer'; the baseline comes from g++" ;;
  esac

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dump "$lib" "$headers" "$work/current.abi"
  # Only the public headers' records are the interface: Xlib's records and
  # the library's own inner types may change freely.
  # Records without a source location (the declaration-only structs that
  # a unit reading Xlib's inner records brings along, a set per unit, and
  # the standard library's templates) are kept out by name: only the
  # header's own records are looked at.
  {
    echo "[suppress_type]"
    printf '  source_location_not_in = '
    (cd "$headers" && ls -- *.h) | paste -sd, -
    names=$(public_names "$headers"/*.h | paste -sd'|' -)
    for kind in struct class union; do
      echo "[suppress_type]"
      echo "  type_kind = $kind"
      printf '  name_not_regexp = ^(%s)$\n' "$names"
    done
  } >"$work/public.supp"

  status=0
  if ! abidiff --non-reachable-types --suppressions "$work/public.supp" "$baseline" "$work/current.abi" >"$work/report"; then
    cat "$work/report"
    echo "abi_guard: the ABI of $lib differs from $baseline."
    echo "abi_guard: if the change is deliberate, run tools/update-abi and say why in the commit."
    status=1
  fi
  # A record that the library's debug information does not describe is
  # invisible to the comparison.
  missing=""
  for record in $(records "$headers"/*.h); do
    grep -q "<class-decl name='$record'" "$work/current.abi" || missing="$missing $record"
  done
  if [ -n "$missing" ]; then
    echo "abi_guard: records of the public header that no source of the library uses, so the guard cannot see them:$missing"
    status=1
  fi
  if [ $status -eq 0 ]; then
    functions=$(grep -c '<elf-symbol name=' "$work/current.abi" || true)
    echo "abi_guard: $functions functions and $(records "$headers"/*.h | wc -l) records match $(basename "$baseline")"
  fi
  exit $status
  ;;

*)
  fail "usage: abi_guard.sh dump|check ..."
  ;;
esac
