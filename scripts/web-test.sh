#!/usr/bin/env bash
# Builds the browser version (scripts/web-build.sh) and runs its tests in Debian's headless
# Chromium (web/tests, driven by playwright-core from the npm registry; no browser is downloaded).
#   scripts/web-test.sh [-j N] [-DVAR=VALUE ...]   (passed to scripts/web-build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web-build.sh "$@"
cd web
# The lockfile's packages only; playwright-core brings no browser of its own.
if [ ! -d node_modules/playwright-core ] || ! npm ls --silent >/dev/null 2>&1; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
node --test --test-concurrency=1 tests/
