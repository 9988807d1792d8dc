#!/usr/bin/env bash
# The Debian package: built with CPack, accepted by lintian, its desktop entry and AppStream
# metadata valid; unpacked into a scratch root (dpkg -x), the installed program runs on an X
# server of the test's own and shows the login window with the login page of the demo site.
#   package_test.sh <build folder> <korvane-demo-site> <site folder>
set -euo pipefail
build=$1 site_server=$2 site=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/korvane_*.deb)
lintian --fail-on error "$deb" 2>/dev/null
root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/com.korvane.Korvane.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/com.korvane.Korvane.metainfo.xml >/dev/null
for size in 16 32 48 128; do test -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/korvane.png"; done

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
"$site_server" "$site" 8620 >"$work/site.log" 2>&1 &
pids+=($!)
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" "$root/usr/bin/korvane" >"$work/korvane.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  if xdotool search --onlyvisible --class '^Ostrel_LoginWnd$' >/dev/null 2>&1 &&
     grep -q "GET /yy/krvn/microend" "$work/site.log"; then
    echo "package: installed program shows the login window and the login page"
    exit 0
  fi
  sleep 0.1
done
echo "package: the installed program showed no login window or no login page" >&2
cat "$work/korvane.log" >&2
exit 1
