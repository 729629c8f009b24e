#!/bin/sh
# SPDX-License-Identifier: MIT
# Tests of the installed tree.
#   install_test.sh tree BUILD_DIR PREFIX LIBDIR
#       installs the build into PREFIX with cmake --install and checks what
#       lies there: the library with its soname links, the header, the tool
#       and its manual page, the pkg-config file and the CMake package.
#   install_test.sh pkg-config PREFIX WORK_DIR C_COMPILER SOURCE_DIR LIBDIR
#   install_test.sh find-package PREFIX WORK_DIR C_COMPILER SOURCE_DIR LIBDIR
#       builds the consumer program against the tree in PREFIX, the one way
#       or the other, and runs it and the installed tool against a private
#       Xvfb.
# LIBDIR is the library directory below PREFIX (CMAKE_INSTALL_LIBDIR: lib,
# lib64 or a multiarch lib/TRIPLET).
set -eu

fail() { echo "install_test: $*" >&2; exit 1; }

# tool PREFIX LIBDIR ARGS...: the installed ostraxi. It finds the library
# through its RUNPATH, unless it was configured for a library directory
# the loader searches anyway (a /usr build, as the Debian package's), where
# it carries none: then the tree here is given to the loader.
tool() {
  tool_prefix=$1 tool_libdir=$2
  shift 2
  if readelf -d "$tool_prefix/bin/ostraxi" | grep -q '(RUNPATH)\|(RPATH)'; then
    "$tool_prefix/bin/ostraxi" "$@"
  else
    LD_LIBRARY_PATH="$tool_prefix/$tool_libdir" "$tool_prefix/bin/ostraxi" "$@"
  fi
}

mode=$1
shift

case $mode in
tree)
  build=$1 prefix=$2 libdir=$3
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
  lib="$prefix/$libdir"
  [ -f "$lib/libOstraXi.so.1.0.0" ] && [ ! -L "$lib/libOstraXi.so.1.0.0" ] || fail "no libOstraXi.so.1.0.0 in $lib"
  [ "$(readlink "$lib/libOstraXi.so.1")" = libOstraXi.so.1.0.0 ] || fail "libOstraXi.so.1 does not link to libOstraXi.so.1.0.0"
  [ "$(readlink "$lib/libOstraXi.so")" = libOstraXi.so.1 ] || fail "libOstraXi.so does not link to libOstraXi.so.1"
  soname=$(readelf -d "$lib/libOstraXi.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = libOstraXi.so.1 ] || fail "the library's soname is '$soname'"
  [ -f "$prefix/include/OstraXi.h" ] || fail "no include/OstraXi.h"
  cmp -s "$prefix/include/OstraXi.h" "$(dirname "$0")/../../include/OstraXi.h" || fail "the installed header differs from the source"
  [ -x "$prefix/bin/ostraxi" ] || fail "no bin/ostraxi"
  page="$prefix/share/man/man1/ostraxi.1"
  [ -f "$page" ] || fail "no share/man/man1/ostraxi.1"
  # The page keeps up with the tool: an entry for every command it lists.
  commands=$(tool "$prefix" "$libdir" --help | sed -n '/^commands:/,/^options:/s/^  \([a-z][a-z-]*\).*/\1/p')
  [ -n "$commands" ] || fail "ostraxi --help lists no commands"
  for command in $commands; do
    grep -q "^\.B[IR]\{0,1\} $(echo "$command" | sed 's/-/\\\\-/g')\( \|$\)" "$page" ||
      fail "ostraxi.1 has no entry for the command $command"
  done
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on ostraxi.1: $warnings"
    [ -z "$warnings" ] || fail "groff warns about ostraxi.1: $warnings"
  fi
  pc="$lib/pkgconfig/OstraXi.pc"
  [ -f "$pc" ] || fail "no $pc"
  # Callers need Xlib only; the paths are the prefix's own, written out.
  grep -q '^Requires: x11$' "$pc" || fail "OstraXi.pc does not require x11 alone: $(grep '^Requires' "$pc")"
  grep -q '^Requires.private: xext$' "$pc" || fail "OstraXi.pc does not keep xext private"
  grep -qx "prefix=$prefix" "$pc" || fail "OstraXi.pc does not name the prefix $prefix: $(grep '^prefix=' "$pc")"
  for f in OstraXiConfig.cmake OstraXiConfigVersion.cmake; do
    [ -f "$lib/cmake/OstraXi/$f" ] || fail "no $libdir/cmake/OstraXi/$f"
  done
  # Nothing of the build tree leaks into the installed files (the prefix,
  # which lies in the build tree here, is named by right).
  leaks=""
  for file in $(grep -rIl "$build" "$prefix" 2>/dev/null || true); do
    sed "s|$prefix||g" "$file" | grep -q "$build" && leaks="$leaks $file"
  done
  [ -z "$leaks" ] || fail "installed files name the build tree:$leaks"
  # Internal parts stay out.
  [ ! -e "$lib/libostraxi_static.a" ] || fail "the internal static archive was installed"
  echo "install_test: tree in $prefix is complete"
  ;;

pkg-config|find-package)
  prefix=$1 work=$2 cc=$3 source=$4 libdir=$5
  rm -rf "$work"
  mkdir -p "$work"
  if [ "$mode" = pkg-config ]; then
    flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs OstraXi) ||
      fail "pkg-config does not find OstraXi in $prefix"
    case " $flags " in *" -lOstraXi "*) ;; *) fail "pkg-config gives no -lOstraXi: $flags" ;; esac
    case " $flags " in *" -lXext "*) fail "pkg-config links callers with libXext: $flags" ;; esac
    # shellcheck disable=SC2086
    "$cc" -std=c99 -Wall -Werror -o "$work/consumer" "$source/consumer/consumer.c" $flags \
      -Wl,-rpath,"$prefix/$libdir" || fail "the consumer does not build with pkg-config's flags: $flags"
  else
    cmake -S "$source/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "find_package(OstraXi) failed"; }
    cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "the consumer does not build"; }
    cp "$work/build/consumer" "$work/consumer"
  fi

  # A private Xvfb, stopped on the way out.
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT INT TERM
  read -r number <"$work/displayfd" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }

  "$work/consumer" ":$number" >"$work/consumer.out" || { cat "$work/consumer.out"; fail "the consumer failed"; }
  cat "$work/consumer.out"
  grep -q '^version [0-9]' "$work/consumer.out" || fail "the consumer printed no version"
  grep -q '^devices [1-9]' "$work/consumer.out" || fail "the consumer listed no devices"
  loaded=$(sed -n 's/^library //p' "$work/consumer.out")
  [ "$(readlink -f "$loaded")" = "$(readlink -f "$prefix/$libdir/libOstraXi.so.1.0.0")" ] ||
    fail "the consumer loaded $loaded, not the installed library"

  # The installed tool finds the installed library by itself.
  tool "$prefix" "$libdir" --display ":$number" version >"$work/tool.out" || fail "the installed ostraxi failed"
  grep -q '^XInputExtension [0-9]' "$work/tool.out" || fail "the installed ostraxi printed: $(cat "$work/tool.out")"
  echo "install_test: $mode consumer built and ran against the installed tree"
  ;;

*)
  fail "unknown mode $mode"
  ;;
esac
