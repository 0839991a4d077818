#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, FreeType,
# SQLite) for WebAssembly from Debian's source packages, with Debian's emscripten, into a prefix
# kept outside the tree and named after the package versions, the compiler and this script.
# Prints the prefix on its last line; when it is already built it only prints it.
#
#   scripts/web-deps.sh            build (first time) and print the prefix
#   scripts/web-deps.sh --print    print the prefix the build would use, build nothing
#
# The sources come through a private apt configuration (deb-src lines for Debian's archive, its
# own lists and cache under the prefix's parent folder): the machine's sources stay as they are.
# Only what the game uses is built: SDL's emscripten video and audio drivers and GLES2 renderer,
# PNG through stb_image, MP3 through dr_mp3, FreeType's default modules without its optional
# libraries, SQLite's amalgamation.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="${VK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorna-korvel-web}"
jobs="${VK_WEB_JOBS:-$(nproc)}"
packages=(libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer freetype sqlite3)

# A python3 other than Debian's on PATH (pyenv, a venv) breaks emcc.
export EMSDK_PYTHON=/usr/bin/python3
for tool in emcc emcmake emar tclsh dpkg-source; do
  command -v "$tool" >/dev/null || { echo "web-deps: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

apt_dir="$root/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::status=/dev/null" -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=$(id -un)")
if [ ! -s "$apt_dir/lists/.complete" ]; then
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # The suites the machine installs from (Debian's own archive, its security and updates).
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  cat > "$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
EOF
  echo "web-deps: reading Debian's source lists" >&2
  apt-get "${apt_opts[@]}" -qq update >&2
  date -u > "$apt_dir/lists/.complete"
fi

versions=""
for p in "${packages[@]}"; do
  v="$(apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -V | tail -1)"
  [ -n "$v" ] || { echo "web-deps: no source package $p" >&2; exit 1; }
  versions+="$p=$v "
done
emcc_version="$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || emcc --version | head -1)"
key="$(printf '%s\n' "$versions" "emscripten=$emcc_version" | cat - "$0" | sha256sum | cut -c1-16)"
prefix="$root/$key"
if [ "${1:-}" = "--print" ] || [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "web-deps: building $versions" >&2
work="$root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
for p in "${packages[@]}"; do
  v="$(printf '%s\n' $versions | sed -n "s/^$p=//p")"
  apt-get "${apt_opts[@]}" -qq source "$p=$v" >/dev/null 2>"$work/source-$p.log" ||
    { cat "$work/source-$p.log" >&2; exit 1; }
done
srcdir() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

# Every library static, optimised for size, found by the next one in the prefix.
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-Oz
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
              -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
build() {  # build NAME SOURCE-DIR CMAKE-ARGS...
  local name="$1" src="$2"
  shift 2
  echo "web-deps: $name" >&2
  emcmake cmake -S "$src" -B "$work/build-$name" "${cmake_common[@]}" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 ||
    { tail -40 "$work/$name.log" >&2; echo "web-deps: $name failed (log: $work/$name.log)" >&2; exit 1; }
}

build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
  -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_FILESYSTEM=ON -DSDL_LOCALE=ON -DSDL_MISC=ON \
  -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_OFFSCREEN=OFF -DSDL_PTHREADS=OFF \
  -DSDL_THREADS=ON
build freetype "$(srcdir freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BROTLI=ON
build sdl2-image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_PNG=ON \
  -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JPG_SAVE=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
build sdl2-ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF
build sdl2-mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF

# SQLite: the amalgamation is made by the source tree's own tools on the build machine, then
# compiled for the browser (one thread, no loadable extensions, and no write-ahead log: its
# shared-memory index is a mapped file, which the browser's file system does not keep in step, so
# the stores fall back to the rollback journal).
echo "web-deps: sqlite3" >&2
sqlite_src="$(srcdir sqlite3)"
mkdir -p "$work/build-sqlite3"
(
  cd "$work/build-sqlite3"
  "$sqlite_src/configure" --disable-tcl >"$work/sqlite3.log" 2>&1
  make -j "$jobs" sqlite3.c >>"$work/sqlite3.log" 2>&1
  emcc -Oz -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE \
    -DSQLITE_OMIT_WAL \
    -c sqlite3.c -o sqlite3.o >>"$work/sqlite3.log" 2>&1
  emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
) || { tail -40 "$work/sqlite3.log" >&2; echo "web-deps: sqlite3 failed" >&2; exit 1; }

printf '%s\n' $versions "emscripten=$emcc_version" > "$prefix/VERSIONS"
touch "$prefix/.complete"
cd /
rm -rf "$work"
echo "$prefix"
