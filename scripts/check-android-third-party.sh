#!/usr/bin/env bash
# Configures cmake/AndroidThirdParty.cmake on this machine with Debian's SDL2, SDL2_image,
# SDL2_ttf and SDL2_mixer sources (scripts/debian-sources.sh) and a find root where nothing is
# installed, as the phone's build sees them; tests/android-third-party checks the targets it
# makes. Nothing is compiled: the phone's compilers are not on this machine.
#
#   scripts/check-android-third-party.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
mapfile -t src < <(bash "$here/debian-sources.sh" libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer \
  freetype)

work="$(mktemp -d "${TMPDIR:-/tmp}/vk-android-tp.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tp="$work/third_party"
mkdir -p "$tp/sqlite" "$work/empty-root" "$work/empty-pkgconfig"
ln -s "${src[0]}" "$tp/SDL2"
ln -s "${src[1]}" "$tp/SDL2_image"
ln -s "${src[3]}" "$tp/SDL2_mixer"
# A release of SDL2_ttf carries FreeType in external/ (its download script fetches it); Debian's
# source leaves it out, so the font library is laid out as a release would be.
mkdir -p "$tp/SDL2_ttf/external"
for f in "${src[2]}"/*; do ln -s "$f" "$tp/SDL2_ttf/$(basename "$f")"; done
ln -s "${src[4]}" "$tp/SDL2_ttf/external/freetype"
# Configuring needs the amalgamation's two files to exist; they are not compiled here.
: > "$tp/sqlite/sqlite3.c"
: > "$tp/sqlite/sqlite3.h"

# Nothing of this machine's libraries may be found: only what the third-party folder holds.
PKG_CONFIG_LIBDIR="$work/empty-pkgconfig" PKG_CONFIG_PATH="" \
  cmake -S "$root/tests/android-third-party" -B "$work/build" -G Ninja \
    -DVK_THIRD_PARTY="$tp" \
    -DCMAKE_FIND_ROOT_PATH="$work/empty-root" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; echo "check-android-third-party: the configure failed" >&2
    exit 1; }
grep "android third party:" "$work/configure.log"
