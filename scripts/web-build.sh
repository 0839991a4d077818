#!/usr/bin/env bash
# Builds the browser version into build/web/site/, ready to serve: the libraries first (once,
# cached outside the tree by scripts/web-deps.sh), then the game with the web preset.
#   scripts/web-build.sh [-j N] [-DVAR=VALUE ...]   build (-D: passed to the configure)
#   scripts/web-build.sh --serve [PORT]  build, then serve the site on 127.0.0.1 (default: a free
#                                        port), compressed as a web server would send it
set -euo pipefail
cd "$(dirname "$0")/.."
serve=0
port=0
jobs=()
defines=()
while [ $# -gt 0 ]; do
  case "$1" in
    -D?*) defines+=("$1") ;;
    --serve) serve=1; if [ "${2:-}" != "" ] && [ "${2#-}" = "$2" ]; then port="$2"; shift; fi ;;
    -j) jobs=(-j "$2"); shift ;;
    -j*) jobs=("$1") ;;
    *) echo "usage: $0 [-j N] [-DVAR=VALUE ...] [--serve [PORT]]" >&2; exit 2 ;;
  esac
  shift
done
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs
VK_WEB_PREFIX="$(bash scripts/web-deps.sh | tail -1)"
export VK_WEB_PREFIX
# Libraries built anew live in another prefix: the paths CMake found in the old one are dropped.
fresh=()
if [ "$(cat build/web/.deps-prefix 2>/dev/null)" != "$VK_WEB_PREFIX" ]; then fresh=(--fresh); fi
cmake --preset web "${fresh[@]}" -DCMAKE_FIND_ROOT_PATH="$VK_WEB_PREFIX" \
  -DCMAKE_PREFIX_PATH="$VK_WEB_PREFIX" "${defines[@]}" >/dev/null
echo "$VK_WEB_PREFIX" > build/web/.deps-prefix
cmake --build --preset web "${jobs[@]}"
echo "web-build: the site is in build/web/site/ (version $(cat build/web/site/VERSION))"
if [ "$serve" = 1 ]; then
  exec node web/tests/serve.mjs build/web/site "$port"
fi
