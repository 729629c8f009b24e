#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them: built with dpkg-buildpackage from
# a copy of the source tree in WORK_DIR (its output lands beside the copy,
# never beside the tree), unpacked into one root, their contents and
# relationships checked, lintian run, and the consumer program of
# tests/install built against the unpacked files and run with the unpacked
# tool on Xvfb.
#   package_test.sh SOURCE_DIR WORK_DIR C_COMPILER
set -eu
source=$1 work=$2 cc=$3
fail() { echo "package_test: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dpkg-deb dpkg-architecture lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps installs it)"
done
rm -rf "$work"
mkdir -p "$work/src/ostraxi" "$work/root"

# The tree as it stands, edits included, without build directories.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 cp --parents -t "$work/src/ostraxi") || fail "the source tree cannot be copied"
else
  (cd "$source" && tar -cf - --exclude='./build*' --exclude='./obj-*' .) | (cd "$work/src/ostraxi" && tar -xf -)
fi
copy="$work/src/ostraxi"

version=$(sed -n 's/^project(OstraXi VERSION \([0-9.]*\).*/\1/p' "$copy/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
debversion=$(cd "$copy" && dpkg-parsechangelog -S Version)
[ "${debversion%-*}" = "$version" ] ||
  fail "debian/changelog is at $debversion, the project at $version"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="usr/lib/$multiarch"

echo "package_test: dpkg-buildpackage -us -uc -b in $copy"
(cd "$copy" && DEB_BUILD_OPTIONS="parallel=$(nproc 2>/dev/null || echo 2)" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/build.log)"; }
grep -q "debian/run-suite: Xvfb starts here" "$work/build.log" ||
  fail "the package build did not run the test suite: $(grep 'run-suite' "$work/build.log" | head -n 3)"

for package in libostraxi1 libostraxi-dev ostraxi-tools; do
  deb="$work/src/${package}_${debversion}_${arch}.deb"
  [ -f "$deb" ] || fail "no $(basename "$deb")"
  dpkg-deb -x "$deb" "$work/root"
  # Paths without the leading ./, directories without the trailing /.
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||; s|/$||' | sort >"$work/$package.files"
done
root="$work/root"

# has PACKAGE PATH...: every PATH lies in PACKAGE.
has() {
  package=$1
  shift
  for path in "$@"; do
    grep -qx "$path" "$work/$package.files" || fail "$package lacks $path"
  done
}
# only PACKAGE REGEX: PACKAGE holds nothing else besides its documentation
# and lintian overrides.
only() {
  extra=$(grep -v "^usr/share/doc/$1\(/.*\)\{0,1\}$" "$work/$1.files" |
    grep -v -x "usr/share/lintian\(/overrides\(/$1\)\{0,1\}\)\{0,1\}" | grep -v -x "$2" || true)
  [ -z "$extra" ] || fail "$1 holds what belongs elsewhere: $(echo "$extra" | tr '\n' ' ')"
}

has libostraxi1 "$libdir/libOstraXi.so.1.0.0" "$libdir/libOstraXi.so.1" usr/share/doc/libostraxi1/copyright
only libostraxi1 "\.\{0,1\}\|usr\|usr/lib\|usr/share\|usr/share/doc\|$libdir\|$libdir/libOstraXi\.so\.1\(\.0\.0\)\{0,1\}"
[ "$(readlink "$root/$libdir/libOstraXi.so.1")" = libOstraXi.so.1.0.0 ] || fail "libOstraXi.so.1 does not link to libOstraXi.so.1.0.0"
soname=$(readelf -d "$root/$libdir/libOstraXi.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$(echo "$soname" | sed 's/\.so\./ /; s/ //' | tr 'A-Z' 'a-z')" = libostraxi1 ] ||
  fail "the library package's name does not follow the soname $soname"

has libostraxi-dev usr/include/OstraXi.h "$libdir/libOstraXi.so" "$libdir/pkgconfig/OstraXi.pc" \
  "$libdir/cmake/OstraXi/OstraXiConfig.cmake" "$libdir/cmake/OstraXi/OstraXiConfigVersion.cmake" \
  usr/share/man/man3/OstraXi.3.gz
[ "$(readlink "$root/$libdir/libOstraXi.so")" = libOstraXi.so.1 ] || fail "libOstraXi.so does not link to libOstraXi.so.1"
cmp -s "$root/usr/include/OstraXi.h" "$source/include/OstraXi.h" || fail "the packaged header differs from include/OstraXi.h"
if grep -q "libOstraXi\.so\.1" "$work/libostraxi-dev.files"; then fail "libostraxi-dev holds the shared library itself"; fi
names=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);[[:space:]]*$/\1/p' "$source/src/OstraXi.map")
for name in $names; do
  has libostraxi-dev "usr/share/man/man3/$name.3.gz"
done

has ostraxi-tools usr/bin/ostraxi usr/share/man/man1/ostraxi.1.gz
only ostraxi-tools "\.\{0,1\}\|usr\|usr/bin\|usr/bin/ostraxi\|usr/share\|usr/share/doc\|usr/share/man\|usr/share/man/man1\|usr/share/man/man1/ostraxi\.1\.gz"

# Relationships: the development package needs exactly this build of the
# library, the tool a library at least as new as the symbols it uses.
field() { dpkg-deb -f "$work/src/${1}_${debversion}_${arch}.deb" "$2"; }
for package in libostraxi1 libostraxi-dev ostraxi-tools; do
  [ "$(field "$package" Version)" = "$debversion" ] || fail "$package is at $(field "$package" Version), not $debversion"
done
field libostraxi-dev Depends | tr ',' '\n' | grep -qx " *libostraxi1 (= $debversion) *" ||
  fail "libostraxi-dev does not depend on libostraxi1 (= $debversion): $(field libostraxi-dev Depends)"
field ostraxi-tools Depends | tr ',' '\n' | grep -q "^ *libostraxi1 (>= $version)" ||
  fail "ostraxi-tools does not depend on libostraxi1 (>= $version): $(field ostraxi-tools Depends)"
for package in libostraxi1 libostraxi-dev; do
  [ "$(field "$package" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done

# The symbols the library package declares are the 45 of the version script.
dpkg-deb --ctrl-tarfile "$work/src/libostraxi1_${debversion}_${arch}.deb" | tar -xOf - ./symbols >"$work/symbols" ||
  fail "libostraxi1 has no symbols file"
sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base .*/\1/p' "$work/symbols" | sort >"$work/symbols.names"
echo "$names" | tr ' ' '\n' | sed '/^$/d' | sort >"$work/map.names"
cmp -s "$work/symbols.names" "$work/map.names" ||
  fail "the symbols file and src/OstraXi.map differ: $(diff "$work/map.names" "$work/symbols.names" | grep '^[<>]' | tr '\n' ' ')"
[ "$(wc -l <"$work/map.names")" -eq 45 ] || fail "the version script lists $(wc -l <"$work/map.names") names, not 45"

lintian --fail-on error "$work/src/ostraxi_${debversion}_${arch}.changes" >"$work/lintian.out" 2>&1 ||
  { cat "$work/lintian.out"; fail "lintian reports errors"; }
echo "package_test: lintian: $(grep -c '^[EW]:' "$work/lintian.out" || true) errors and warnings"
cat "$work/lintian.out"

# The consumer, built against the unpacked files both ways, and the unpacked
# tool, each run on a private Xvfb.
for mode in pkg-config find-package; do
  sh "$source/tests/install/install_test.sh" "$mode" "$root/usr" "$work/$mode" "$cc" "$source/tests/install" \
    "lib/$multiarch" || fail "the consumer failed against the unpacked packages ($mode)"
done
echo "package_test: $debversion: three packages built, checked and used"
