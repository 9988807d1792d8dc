#!/usr/bin/env bash
# Builds the libFuzzer fuzzers (the "fuzz" preset: clang, AddressSanitizer, UBSan) and runs each
# for a bounded time from its seed corpus; a crash, a sanitizer report or a leak fails the run.
#   scripts/fuzz.sh [seconds per fuzzer, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

seconds=${1:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$work/$name"
  cp "$seeds"* "$work/$name/"
  echo "=== fuzz: $name (${seconds} s)"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0" \
      "build/fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 \
      -artifact_prefix="$work/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log"
    for input in "$work/$name"-*; do [ -e "$input" ] && od -c "$input" | head -n 20; done
    echo "fuzz: $name found a fault" >&2
    exit 1
  fi
  grep -E "^Done [0-9]+ runs" "$work/$name.log" || true
done
echo "fuzz: every fuzzer ran ${seconds} s without a finding"
