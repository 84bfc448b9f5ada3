#!/usr/bin/env bash
# Gets what the replay viewer needs: Node.js and npm (from Debian when
# missing), then the viewer's packages exactly as viewer/package-lock.json
# pins them. Without them the module and the sandbox still build; only the
# replay page is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  bash scripts/install-deps.sh nodejs npm
fi
# npm ci starts from nothing each time: only when the lockfile changed.
if ! cmp -s viewer/package-lock.json viewer/node_modules/.hulkfall-lock 2>/dev/null; then
  (cd viewer && npm ci --no-audit --no-fund --loglevel=error)
  cp viewer/package-lock.json viewer/node_modules/.hulkfall-lock
fi
