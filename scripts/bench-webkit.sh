#!/usr/bin/env bash
# The WebKitGTK benchmarks, each on an X server of its own (port 8620 must be free):
#   start-up to the login page's first paint, the program against a bare WebKitGTK window,
#   and the resident memory of both at the login page;
#   the page bridge (JsCallWindowsClient -> window sink): latency, throughput, memory;
#   Flash: start-up with Flash support against without it on a page without Flash, and a
#   movie's start with the program's memory before and while it plays.
#   scripts/bench-webkit.sh [start-up runs] [latency calls] [throughput calls]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j2

bench=build/default/bench/webkit
echo "== start-up to first paint"
"$bench/webkit_startup_bench" build/default/korvane "$bench/korvane-bare-webkit" "${1:-11}" 2>/dev/null
echo
echo "== page bridge"
"$bench/webkit_bridge_bench" "${2:-5000}" "${3:-100000}" 2>/dev/null
echo
echo "== Flash"
"$bench/webkit_startup_bench" --flash build/default/korvane build/default/engine/webkit/tests/as3-test.swf "${1:-11}" 2>/dev/null
