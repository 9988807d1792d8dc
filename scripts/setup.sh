#!/usr/bin/env bash
# Installs every Debian package that building and testing Korvane needs, and Ruffle (the
# engine's Flash player) from npm at the version its lock file names.
# Safe to run again: it does nothing when everything is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libzip-dev libpugixml-dev fonts-wqy-microhei
  libgtk-3-dev libx11-dev libxtst-dev libwebkit2gtk-4.1-dev
  xvfb xdotool xclip x11-utils imagemagick trayer openbox dbus
  mutter weston kwin-wayland xwayland
  haxe
  desktop-file-utils appstream lintian
  clang-14 libclang-rt-14-dev
)

# npm comes with some Node.js installs; Debian's npm only where there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages are installed"
else
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Ruffle, and the real Flash-using libraries the tests play, exactly as locked; nothing is
# fetched at build or run time.
install_locked() {  # folder, the package that tells its version
  local folder locked installed
  folder=$(cd "$(dirname "$0")/../$1" && pwd)
  locked=$(node -p "require('$folder/package-lock.json').packages['node_modules/$2'].version")
  installed=$(node -p "try { require('$folder/node_modules/$2/package.json').version } catch (e) { '' }")
  if [[ "$installed" == "$locked" && -z "$(cd "$folder" && npm ls --silent >/dev/null 2>&1 || echo stale)" ]]; then
    echo "setup: $1 is installed"
  else
    echo "setup: installing $1"
    (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund)
  fi
}
install_locked engine/webkit/ruffle @ruffle-rs/ruffle
install_locked tests/content zeroclipboard
