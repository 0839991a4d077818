#!/usr/bin/env bash
# Checks that the library the Android host loads exports its entry points and nothing else:
# JNI_OnLoad always, SDL_main when the library was built with SDL (it calls into SDL).
#   scripts/check-exports.sh LIBRARY [NM]
set -euo pipefail
lib="${1:?usage: $0 LIBRARY [NM]}"
nm="${2:-nm}"
if [ ! -f "$lib" ]; then
  echo "check-exports: $lib was not built" >&2
  exit 1
fi
# Defined dynamic symbols, without the version suffix some linkers print.
exported=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
expected="JNI_OnLoad"
undefined=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}')
if grep -q '^SDL_' <<<"$undefined"; then
  expected=$(printf '%s\n%s\n' JNI_OnLoad SDL_main | sort)
fi
if [ "$exported" != "$expected" ]; then
  echo "check-exports: $lib exports" >&2
  echo "$exported" | sed 's/^/  /' >&2
  echo "check-exports: expected exactly" >&2
  echo "$expected" | sed 's/^/  /' >&2
  exit 1
fi
echo "check-exports: $(basename "$lib") exports only $(echo $expected)"
