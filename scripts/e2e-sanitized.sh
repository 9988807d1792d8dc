#!/usr/bin/env bash
# The on-screen tests (label e2e) on the AddressSanitizer+UBSan build: the client, the engine
# and their thread checks against real WebKitGTK, X servers and compositors. Run after the
# asan-ubsan preset is built (scripts/test.sh does).
#
# WebKit's web process is not instrumented but loads the engine's extension, which is: the
# sanitizer's runtime has to come first there, so it is preloaded. The test helpers leave it
# out of the programs they start besides the client (X servers, compositors, xdotool, D-Bus).
# Leaks are the unit and client runs' to find; WebKit's processes keep what they hold to their
# end. The package test builds a package and tests nothing of the code's: the preset
# (asan-ubsan-e2e) leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
runtime=$(gcc -print-file-name=libasan.so)
LD_PRELOAD=$runtime ASAN_OPTIONS=detect_leaks=0 ctest --preset asan-ubsan-e2e "$@"
