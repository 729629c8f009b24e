#!/bin/sh
# SPDX-License-Identifier: MIT
# check_exports.sh LIBRARY MAPFILE
# Fails when the library's dynamic symbol table defines a name that the map
# does not list or lacks one that it lists, when the map does not list the
# interface's 45 names, or when the soname is not libOstraXi.so.1.
set -eu
lib=$1
map=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort >"$work/expected"
nm -D --defined-only "$lib" | awk '{print $NF}' | sort >"$work/actual"
status=0
if [ -n "$(comm -23 "$work/expected" "$work/actual")" ]; then
  echo "not exported:"; comm -23 "$work/expected" "$work/actual"; status=1
fi
if [ -n "$(comm -13 "$work/expected" "$work/actual")" ]; then
  echo "exported but not part of the interface:"; comm -13 "$work/expected" "$work/actual"; status=1
fi
count=$(wc -l <"$work/expected")
if [ "$count" -ne 45 ]; then echo "the map lists $count names, not 45"; status=1; fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libOstraXi.so.1" ]; then echo "soname is '$soname', not libOstraXi.so.1"; status=1; fi
if [ $status -eq 0 ]; then echo "exports: the 45 names and nothing else; soname $soname"; fi
exit $status
