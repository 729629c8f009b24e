#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian packages as a distribution's reviewer gets them: the source
# package and the binary packages built with dpkg-buildpackage from a copy
# of the source tree in WORK_DIR (its output lands beside the copy, never
# beside the tree), and built again from a second copy under another name,
# which must give every .deb byte for byte the same; then unpacked into one
# root, their contents and relationships checked, lintian run on the source
# and the binaries, and the autopkgtest (debian/tests) run against the
# unpacked files on Xvfb.
#   package_test.sh SOURCE_DIR WORK_DIR C_COMPILER
set -eu
source=$1 work=$2 cc=$3
fail() { echo "package_test: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dpkg-source dpkg-deb dpkg-architecture lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps installs it)"
done
rm -rf "$work"
# Two places whose names differ in length as well: a build path that leaks
# into a package shows as a difference.
first="$work/one/ostraxi"
second="$work/second-build-place/ostraxi-copy"
mkdir -p "$first" "$second" "$work/root"

# The tree as it stands, edits included, without build directories.
copy_tree() {
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      xargs -0 cp --parents -t "$1") || fail "the source tree cannot be copied"
  else
    (cd "$source" && tar -cf - --exclude='./build*' --exclude='./obj-*' .) | (cd "$1" && tar -xf -)
  fi
}
copy_tree "$first"
copy_tree "$second"
copy=$first
out="$work/one"

version=$(sed -n 's/^project(OstraXi VERSION \([0-9.]*\).*/\1/p' "$copy/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
debversion=$(cd "$copy" && dpkg-parsechangelog -S Version)
[ "${debversion%-*}" = "$version" ] ||
  fail "debian/changelog is at $debversion, the project at $version"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="usr/lib/$multiarch"

# The upstream tarball of the source package: the tree without debian/, in
# a fixed order and with fixed owners and times.
(cd "$work/one" && tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner --exclude=ostraxi/debian \
  -cJf "ostraxi_$version.orig.tar.xz" ostraxi) || fail "the upstream tarball cannot be made"

# build DIR ARGS...: dpkg-buildpackage in DIR, with the suite; its log in
# DIR/../build.log.
build() {
  dir=$1
  shift
  echo "package_test: dpkg-buildpackage -us -uc $* in $dir"
  (cd "$dir" && DEB_BUILD_OPTIONS="parallel=$(nproc 2>/dev/null || echo 2)" dpkg-buildpackage -us -uc "$@") \
    >"$dir/../build.log" 2>&1 || { tail -n 60 "$dir/../build.log" >&2; fail "dpkg-buildpackage failed (log: $dir/../build.log)"; }
  grep -q "debian/run-suite: Xvfb starts here" "$dir/../build.log" ||
    fail "the package build did not run the whole suite: $(grep 'run-suite' "$dir/../build.log" | head -n 3)"
}
build "$first"
build "$second" -b

# Byte for byte the same from both places.
debs=$(cd "$out" && ls -- *.deb)
[ -n "$debs" ] || fail "no .deb built"
different=""
for deb in $debs; do
  [ -f "$work/second-build-place/$deb" ] || fail "the second build made no $deb"
  cmp -s "$out/$deb" "$work/second-build-place/$deb" || different="$different $deb"
done
[ "$(cd "$work/second-build-place" && ls -- *.deb)" = "$debs" ] || fail "the two builds made different sets of packages"
echo "package_test: sha256 of the packages from $first and $second:"
(cd "$out" && sha256sum $debs) | sed 's/^/  one:    /'
(cd "$work/second-build-place" && sha256sum $debs) | sed 's/^/  second: /'
if [ -n "$different" ]; then
  for deb in $different; do
    mkdir -p "$work/diff/$deb/one" "$work/diff/$deb/second"
    dpkg-deb -R "$out/$deb" "$work/diff/$deb/one"
    dpkg-deb -R "$work/second-build-place/$deb" "$work/diff/$deb/second"
    diff -r "$work/diff/$deb/one" "$work/diff/$deb/second" | head -n 20 >&2 || true
  done
  fail "not reproducible: the two builds' packages differ:$different"
fi
echo "package_test: every package is the same from both builds"

# deb PACKAGE: the file of PACKAGE from the first build.
deb() {
  case $1 in *-doc) echo "$out/${1}_${debversion}_all.deb" ;; *) echo "$out/${1}_${debversion}_${arch}.deb" ;; esac
}
for package in libostraxi1 libostraxi-dev ostraxi-tools libostraxi-doc; do
  deb=$(deb "$package")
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
  usr/share/man/man3/OstraXi.3ostraxi.gz
[ "$(readlink "$root/$libdir/libOstraXi.so")" = libOstraXi.so.1 ] || fail "libOstraXi.so does not link to libOstraXi.so.1"
cmp -s "$root/usr/include/OstraXi.h" "$source/include/OstraXi.h" || fail "the packaged header differs from include/OstraXi.h"
if grep -q "libOstraXi\.so\.1" "$work/libostraxi-dev.files"; then fail "libostraxi-dev holds the shared library itself"; fi
names=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);[[:space:]]*$/\1/p' "$source/src/OstraXi.map")
for name in $names; do
  has libostraxi-dev "usr/share/man/man3/$name.3ostraxi.gz"
done
# The pages take the interface's names under their own section suffix, so
# that they clash with no other package's, and man still finds them.
plain=$(grep '^usr/share/man/man3/.*\.3\.gz$' "$work/libostraxi-dev.files" || true)
[ -z "$plain" ] || fail "libostraxi-dev ships section 3 pages without the ostraxi suffix: $(echo "$plain" | head -n 3 | tr '\n' ' ')"
if command -v man >/dev/null 2>&1; then
  MANPATH="$root/usr/share/man" man -w XOpenDevice 2>/dev/null | grep -q 'man3/XOpenDevice\.3ostraxi' ||
    fail "man does not find XOpenDevice's page: $(MANPATH="$root/usr/share/man" man -w XOpenDevice 2>&1)"
fi
# The pkg-config file names the installed paths as they are.
grep -qx 'prefix=/usr' "$root/$libdir/pkgconfig/OstraXi.pc" ||
  fail "OstraXi.pc does not name the prefix /usr: $(grep '^prefix' "$root/$libdir/pkgconfig/OstraXi.pc")"

has ostraxi-tools usr/bin/ostraxi usr/share/man/man1/ostraxi.1.gz
only ostraxi-tools "\.\{0,1\}\|usr\|usr/bin\|usr/bin/ostraxi\|usr/share\|usr/share/doc\|usr/share/man\|usr/share/man/man1\|usr/share/man/man1/ostraxi\.1\.gz"
# The tool lives beside the library in the loader's own directory: a
# RUNPATH naming it is noise, and an install-time rewrite of it is what
# made the tool depend on the build's path.
if readelf -d "$root/usr/bin/ostraxi" | grep -q '(RUNPATH)\|(RPATH)'; then
  fail "ostraxi carries a search path: $(readelf -d "$root/usr/bin/ostraxi" | grep 'R.*PATH')"
fi

has libostraxi-doc usr/share/doc/libostraxi-doc/html/index.html usr/share/doc/libostraxi-doc/README.md.gz
only libostraxi-doc "\.\{0,1\}\|usr\|usr/share\|usr/share/doc\|usr/share/doc-base\|usr/share/doc-base/libostraxi-doc\.ostraxi"
# The README once, in the documentation package.
readmes=$(cat "$work"/*.files | grep -c 'README' || true)
[ "$readmes" -eq 1 ] || fail "the README is shipped $readmes times: $(cat "$work"/*.files | grep README | tr '\n' ' ')"

# Relationships: the development package needs exactly this build of the
# library, the tool a library at least as new as the symbols it uses.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for package in libostraxi1 libostraxi-dev ostraxi-tools libostraxi-doc; do
  [ "$(field "$package" Version)" = "$debversion" ] || fail "$package is at $(field "$package" Version), not $debversion"
done
field libostraxi-dev Depends | tr ',' '\n' | grep -qx " *libostraxi1 (= $debversion) *" ||
  fail "libostraxi-dev does not depend on libostraxi1 (= $debversion): $(field libostraxi-dev Depends)"
field ostraxi-tools Depends | tr ',' '\n' | grep -q "^ *libostraxi1 (>= $version)" ||
  fail "ostraxi-tools does not depend on libostraxi1 (>= $version): $(field ostraxi-tools Depends)"
for package in libostraxi1 libostraxi-dev; do
  [ "$(field "$package" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done
[ "$(field libostraxi-doc Multi-Arch)" = foreign ] || fail "libostraxi-doc is not Multi-Arch: foreign"
[ "$(field libostraxi-doc Architecture)" = all ] || fail "libostraxi-doc is not Architecture: all"

# The symbols the library package declares are the 45 of the version script.
dpkg-deb --ctrl-tarfile "$(deb libostraxi1)" | tar -xOf - ./symbols >"$work/symbols" ||
  fail "libostraxi1 has no symbols file"
sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base .*/\1/p' "$work/symbols" | sort >"$work/symbols.names"
echo "$names" | tr ' ' '\n' | sed '/^$/d' | sort >"$work/map.names"
cmp -s "$work/symbols.names" "$work/map.names" ||
  fail "the symbols file and src/OstraXi.map differ: $(diff "$work/map.names" "$work/symbols.names" | grep '^[<>]' | tr '\n' ' ')"
[ "$(wc -l <"$work/map.names")" -eq 45 ] || fail "the version script lists $(wc -l <"$work/map.names") names, not 45"

# The source package and every binary one, with the pedantic and the
# informational tags shown; errors fail.
changes="$out/ostraxi_${debversion}_${arch}.changes"
grep -q "ostraxi_${debversion}\.dsc" "$changes" || fail "the first build made no source package"
lintian -i -I --pedantic --fail-on error "$changes" >"$work/lintian.out" 2>&1 ||
  { cat "$work/lintian.out"; fail "lintian reports errors"; }
echo "package_test: lintian -i -I --pedantic on $(basename "$changes") (the .dsc and the .debs):" \
  "$(grep -c '^E:' "$work/lintian.out" || true) errors, $(grep -c '^W:' "$work/lintian.out" || true) warnings," \
  "$(grep -c '^[IPX]:' "$work/lintian.out" || true) other tags"
cat "$work/lintian.out"

# The autopkgtest, on the unpacked files.
OSTRAXI_TEST_ROOT="$root" AUTOPKGTEST_TMP="$work/autopkgtest" CC="$cc" \
  sh -c 'mkdir -p "$AUTOPKGTEST_TMP" && cd "$1" && sh debian/tests/build-consumer' sh "$copy" ||
  fail "the autopkgtest failed against the unpacked packages"
echo "package_test: $debversion: four packages built twice, checked and used"
