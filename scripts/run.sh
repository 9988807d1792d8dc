#!/usr/bin/env bash
# Sets up the machine, builds Korvane, serves the demo operator site on 127.0.0.1:8620 (the
# program's built-in login address) and runs the program on the X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j2

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (\$DISPLAY is empty); the program shows its windows on X." >&2
  exit 1
fi
build/default/demo/korvane-demo-site demo/site 8620 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
build/default/korvane "$@"
