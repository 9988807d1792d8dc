#!/usr/bin/env bash
# Sets up the machine, builds Korvane and runs every test: the default build with all
# labels, then every label under AddressSanitizer+UBSan (the on-screen ones through
# scripts/e2e-sanitized.sh) and the unit and client labels under ThreadSanitizer.
# KORVANE_PRESETS="default" limits the run to the listed presets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=${KORVANE_PRESETS:-"default asan-ubsan tsan"}
for preset in $presets; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset"
  if [ "$preset" = asan-ubsan ]; then
    echo "=== $preset: on-screen tests"
    bash scripts/e2e-sanitized.sh
  fi
done
