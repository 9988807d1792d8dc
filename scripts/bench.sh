#!/usr/bin/env bash
# Runs every benchmark in one go and writes one report, bench-report.md and bench-report.json,
# into the folder it is run from. The WebKitGTK benchmarks start X servers of their own and
# serve their pages on 127.0.0.1:8620, which must be free.
#   scripts/bench.sh [start-up runs, default 21]
set -euo pipefail
out=$PWD
cd "$(dirname "$0")/.."
# The machine's load before the run (before the build) and after it: figures taken on a busy
# machine are flagged in the report.
load_before=$(cut -d' ' -f1 /proc/loadavg)

bash scripts/setup.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j2 >/dev/null

runs=${1:-21}
b=build/default
w=$b/bench/webkit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log

step() {
  local title=$1
  shift
  echo "== $title"
  "$@" 2>"$work/stderr" | tee -a "$log" || { tail -n 20 "$work/stderr" >&2; echo "bench: $title failed" >&2; exit 1; }
  echo
}
step "start-up to the login page's first paint ($runs alternating runs)" \
  "$w/webkit_startup_bench" "$b/korvane" "$w/korvane-bare-webkit" "$runs"
step "the hand-over to the game window" "$w/webkit_startup_bench" --game "$b/korvane" "$w/korvane-bare-webkit" 11
step "the hidden game's CPU" "$w/webkit_startup_bench" --hidden "$b/korvane"
step "Flash" "$w/webkit_startup_bench" --flash "$b/korvane" "$b/engine/webkit/tests/as3-test.swf" 5
step "the page bridge" "$w/webkit_bridge_bench" 5000 200000
step "50 login -> game -> close cycles on the simulated engine" "$b/bench/client_soak" --cycles=50
step "20 login -> game -> close cycles" "$w/webkit_startup_bench" --soak "$b/korvane" 20
step "the boss key under a flood of page calls" "$w/webkit_startup_bench" --flood "$b/korvane" 40
step "the cache wipe" "$b/bench/wipe_bench" 5
step "a key press to the game page's keydown" "$w/webkit_key_bench" "$b/korvane" "$w/korvane-bare-webkit" 1000
step "HTML5 games' frame rates (three.js, PixiJS, Phaser)" "$w/webkit_game_fps_bench" "$b/korvane" \
  "$w/korvane-bare-webkit" tests/content/node_modules 2

# Google Benchmark programs: the real time of one benchmark, in `unit`.
gbench() {
  "$1" --benchmark_filter="$2" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk -F, -v unit="$3" '$1 ~ /_median"$/ {
      t = $3; u = $5
      if (u == "ns") t /= 1e3; else if (u == "ms") t *= 1e3; else if (u == "s") t *= 1e6
      if (unit == "ms") t /= 1e3
      printf "%.4f\n", t }'
}
echo "== the repaint of main.xml at 1920 x 1080 and the cross-thread SendMessage"
repaint=$(gbench "$b/framework/bench/framework_bench" BM_LayoutAndPaintMainAt1920x1080 ms)
send=$(gbench "$b/platform/bench/platform_bench" BM_SendMessageCrossThreadRoundTrip us)
echo "repaint $repaint ms, SendMessage round trip $send us"
{ echo "REPORT repaint_ms $repaint"; echo "REPORT sendmessage_us $send"; } >>"$log"

values=$work/values
grep '^REPORT ' "$log" | awk '{ v[$2] = $3 } END { for (k in v) print k, v[k] }' | sort >"$values"
value() { awk -v k="$1" '$1 == k { print $2 }' "$values"; }

# key | what | peer's figure key | target ("<= x", ">= x" or "")
table="startup_ratio|start-up to the login page's first paint, against a bare WebKitGTK window|startup_ms,bare_startup_ms|<= 1.05
login_pss_ratio|memory (PSS of the process tree) at the login page, against the bare window|login_pss_mb,bare_login_pss_mb|<= 1.05
game_pss_ratio|memory in the game window (login browser kept), against the bare window showing the game page|game_pss_mb,bare_game_pss_mb|<= 1.25
handover_ratio|click on the login page's button to the game page's first paint, against the bare window|handover_ms,bare_handover_ms|<= 1.10
bridge_median_ms|page bridge one-way latency, median (ms)||
bridge_p99_ms|page bridge one-way latency, p99 (ms)||
bridge_calls_per_s|page bridge throughput (calls/s)||>= 100000
wipe_ratio|cache wipe of 20,000 files, against rm -rf|wipe_ms,rm_ms|<= 1.2
repaint_ms|full repaint of main.xml at 1920 x 1080 (ms)||<= 1
sendmessage_us|cross-thread SendMessage round trip (us)||<= 5
hidden_cpu_ratio|CPU of the game hidden by the boss key, against shown|hidden_cpu_percent,shown_cpu_percent|
soak_sim_rss_slope_mb|memory over 50 cycles on the simulated engine: slope over the second half (MB a cycle)||
soak_sim_threads|threads after the 50 cycles on the simulated engine||
soak_webkit_pss_slope_mb|memory over 20 login -> game -> close cycles: slope over the second half (MB a cycle)||
soak_webkit_pss_last_mb|memory after the last of the 20 cycles (MB PSS)||
flood_toggle_median_ms|boss key toggle under 200,000 page calls, median (ms)||
flood_toggle_p99_ms|boss key toggle under 200,000 page calls, p99 (ms)||
flash_first_frame_ms|Flash: the page's load start to a movie's second frame (ms)||
key_latency_ratio|a key press to the game page's keydown (its request reaching the page server), median over 1,000 keys, against the bare window|key_latency_median_ms,bare_key_latency_median_ms|<= 1.10
key_latency_p99_ms|a key press to the game page's keydown, p99 (ms), against the bare window's|key_latency_p99_ms,bare_key_latency_p99_ms|
game_fps_ratio|HTML5 games' frame rates in the game window against the bare window of the page's size (geometric mean of the three)||>= 0.95
game_fps_ratio_threejs|a three.js WebGL scene (400 lit boxes), fps against the bare window|game_fps_threejs,bare_game_fps_threejs|>= 0.95
game_fps_ratio_pixijs|a PixiJS WebGL sprite flood (1,500 sprites), fps against the bare window|game_fps_pixijs,bare_game_fps_pixijs|>= 0.95
game_fps_ratio_phaser|a Phaser canvas-2D game loop (300 bodies, arcade physics), fps against the bare window|game_fps_phaser,bare_game_fps_phaser|>= 0.95"

met() {  # value, target
  [ -z "$2" ] && { echo "-"; return; }
  awk -v v="$1" -v t="$2" 'BEGIN { split(t, p, " "); ok = (p[1] == "<=") ? (v <= p[2]) : (v >= p[2]); print ok ? "yes" : "no" }'
}

load_after=$(cut -d' ' -f1 /proc/loadavg)
# Busy: half a core's worth of other work before the run, or a load after it above the cores
# (the benchmarks keep at most all of them busy themselves).
busy=$(awk -v a="$load_before" -v b="$load_after" -v n="$(nproc)" 'BEGIN { print (a > 0.5 || b > n) ? 1 : 0 }')
{ echo "REPORT load_before $load_before"; echo "REPORT load_after $load_after"; echo "REPORT busy $busy"; } >>"$log"
grep '^REPORT ' "$log" | awk '{ v[$2] = $3 } END { for (k in v) print k, v[k] }' | sort >"$values"

{
  echo "# Benchmark report"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(uname -r); start-up over $runs alternating runs."
  echo "Load average (1 min) before the run $load_before, after it $load_after."
  if [ "$busy" = 1 ]; then
    echo "**Taken on a busy machine: other work ran beside the benchmarks; compare with a quiet run.**"
  fi
  echo
  echo "| measure | value | figures | target | met |"
  echo "|---|---|---|---|---|"
  while IFS='|' read -r key what peers target; do
    v=$(value "$key")
    figures=""
    if [ -n "$peers" ]; then
      a=${peers%,*} c=${peers#*,}
      figures="$(value "$a") against $(value "$c")"
    fi
    echo "| $what \`$key\` | $v | $figures | $target | $(met "$v" "$target") |"
  done <<<"$table"
} >"$out/bench-report.md"

{
  echo "{"
  awk 'NR > 1 { printf ",\n" } { printf "  \"%s\": %s", $1, $2 }' "$values"
  echo
  echo "}"
} >"$out/bench-report.json"

missing=0
for key in startup_ratio login_pss_ratio game_pss_ratio handover_ratio bridge_median_ms bridge_p99_ms \
  bridge_calls_per_s wipe_ratio repaint_ms sendmessage_us hidden_cpu_ratio flash_first_frame_ms key_latency_ratio \
  game_fps_ratio; do
  [ -n "$(value "$key")" ] || { echo "bench: no figure for $key" >&2; missing=1; }
done
cat "$out/bench-report.md"
exit $missing
