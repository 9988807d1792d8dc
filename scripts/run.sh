#!/usr/bin/env bash
# Sets up the machine, builds Korvane, serves the demo operator site on 127.0.0.1:8620 (the
# program's built-in login address) and runs the program on the X display. Without a display
# ($DISPLAY empty) it runs the program inside an Xvfb of its own instead: it takes a screenshot
# of the login window, presses the page's "进入游戏" button, takes one of the game window and
# ends (korvane-login.png, korvane-game.png).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j2

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${work:-}" ] && rm -rf "$work"
}
trap cleanup EXIT

headless=
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  work=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  echo "run.sh: no display; running on Xvfb $DISPLAY"
fi

build/default/demo/korvane-demo-site build/default/demo/site 8620 &
pids+=($!)
if [ -z "$headless" ]; then
  build/default/korvane "$@"
  exit
fi

build/default/korvane "$@" &
pids+=($!)
window() {  # the X id of a visible window of class $1, waiting up to 20 s
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --class "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "run.sh: no $1 window" >&2
  return 1
}
login=$(window Ostrel_LoginWnd)
sleep 2
import -window root korvane-login.png
eval "$(xdotool getwindowgeometry --shell "$login")"
# The demo login page's button, right of and below the login window's centre.
xdotool mousemove $((X + WIDTH / 2 + 130)) $((Y + HEIGHT / 2 + 119)) click 1
window Ostrel_MainWnd >/dev/null
sleep 8  # the game page's Flash piece starts playing
import -window root korvane-game.png
echo "run.sh: screenshots in korvane-login.png and korvane-game.png"
