#!/bin/sh
# SPDX-License-Identifier: MIT
# The ABI guard: the library's public binary interface as libabigail
# describes it, one baseline per architecture, and the check of a build
# against its architecture's baseline.
#   abi_guard.sh arch TRIPLET
#       prints the Debian name of the architecture of TRIPLET, the
#       compiler's target (x86_64-linux-gnu: amd64, i386-linux-gnu: i386).
#   abi_guard.sh dump LIBRARY HEADERS_DIR OUT
#       writes the public part of LIBRARY's description to OUT
#       (abi_public.py: no source locations, nothing of other libraries).
#   abi_guard.sh check ABI_DIR TRIPLET LIBRARY HEADERS_DIR
#       compares LIBRARY with ABI_DIR/ARCH.abi. Fails with abidiff's report
#       when an exported function, or the layout, a field's type or the size
#       of any record of the headers in HEADERS_DIR, differs; fails as well
#       when the baseline is not exactly what dump writes from LIBRARY, so
#       that regenerating it gives the same file. Exit 77 (skipped) when no
#       like-with-like comparison can be made: no baseline for ARCH, no
#       abigail-tools, no debug information, or a compiler other than g++,
#       which the baselines come from.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "abi_guard: $*" >&2; exit 1; }
skip() { echo "abi_guard: skipped: $*"; exit 77; }

# dpkg knows every architecture's name; the table serves machines without it.
arch() {
  if command -v dpkg-architecture >/dev/null 2>&1 &&
     name=$(dpkg-architecture -t "$1" -qDEB_HOST_ARCH 2>/dev/null) && [ -n "$name" ]; then
    echo "$name"
    return
  fi
  case $1 in
  x86_64-*-gnux32) echo x32 ;;
  x86_64-*) echo amd64 ;;
  i?86-*) echo i386 ;;
  aarch64-*) echo arm64 ;;
  arm-*-gnueabihf) echo armhf ;;
  powerpc64le-*) echo ppc64el ;;
  s390x-*) echo s390x ;;
  riscv64-*) echo riscv64 ;;
  *) fail "no Debian name known for the target $1" ;;
  esac
}

# --load-all-types: the event records and the class, feedback and control
# records are reached through casts, never through a function's signature.
# Hashed type ids do not depend on the order the units were read in.
dump() {
  raw=$(mktemp)
  abidw --headers-dir "$2" --load-all-types --drop-undefined-syms --short-locs \
    --no-corpus-path --no-comp-dir-path --type-id-style hash --out-file "$raw" "$1" ||
    { rm -f "$raw"; fail "abidw failed on $1"; }
  python3 "$here/abi_public.py" "$raw" "$3" "$2"/*.h || { rm -f "$raw"; fail "abi_public.py failed on $1"; }
  rm -f "$raw"
}

# The records a header defines: the struct tag, or the typedef name of an
# untagged struct.
records() {
  awk '/^typedef struct [A-Za-z_0-9]* *\{/ { tag = ($3 == "{") ? "" : $3; open = 1; next }
       open && /^} *[A-Za-z_][A-Za-z0-9_]*;/ { name = $2; sub(/;.*/, "", name)
                                                print (tag != "" ? tag : name); open = 0 }' "$@"
}

mode=${1:-}
case $mode in
arch)
  [ $# -eq 2 ] || fail "usage: abi_guard.sh arch TRIPLET"
  arch "$2"
  ;;

dump)
  [ $# -eq 4 ] || fail "usage: abi_guard.sh dump LIBRARY HEADERS_DIR OUT"
  dump "$2" "$3" "$4"
  ;;

check)
  [ $# -eq 5 ] || fail "usage: abi_guard.sh check ABI_DIR TRIPLET LIBRARY HEADERS_DIR"
  dir=$2 target=$3 lib=$4 headers=$5
  name=$(arch "$target")
  baseline="$dir/$name.abi"
  # A new architecture is not a failure: someone who builds for it writes
  # its baseline once.
  [ -f "$baseline" ] ||
    skip "no baseline for this architecture ($name, $target): not checked; tools/update-abi $name writes $(basename "$dir")/$name.abi"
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

  status=0
  if ! abidiff --non-reachable-types "$baseline" "$work/current.abi" >"$work/report"; then
    cat "$work/report"
    echo "abi_guard: the ABI of $lib differs from $baseline."
    echo "abi_guard: if the change is deliberate, run tools/update-abi $name and say why in the commit."
    status=1
  elif ! cmp -s "$baseline" "$work/current.abi"; then
    diff -u "$baseline" "$work/current.abi" | head -n 40
    echo "abi_guard: $baseline is not what tools/update-abi $name writes from this build, though"
    echo "abi_guard: abidiff finds no change of the interface (a baseline edited by hand, or written"
    echo "abi_guard: by another version of abigail-tools); run tools/update-abi $name and commit the result."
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
    echo "abi_guard: $functions functions and $(records "$headers"/*.h | wc -l) records match $(basename "$dir")/$(basename "$baseline")"
  fi
  exit $status
  ;;

*)
  fail "usage: abi_guard.sh arch|dump|check ..."
  ;;
esac
