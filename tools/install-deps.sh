#!/usr/bin/env bash
# Installs every Debian 12 package the build and the tests need. Safe to run again:
# when all are present it returns at once without touching apt.
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help) printf '%b\n' "usage: bash tools/install-deps.sh\n  installs the Debian 12 packages the build and the tests need"; exit 0 ;;
  *) printf 'unknown option %s\n%b\n' "$1" "usage: bash tools/install-deps.sh\n  installs the Debian 12 packages the build and the tests need" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-webengine-dev libgl-dev qt6-translations-l10n
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libtinyxml-dev libjs-leaflet
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth libxcb1-dev xdotool dbus-daemon at-spi2-core openbox wmctrl
  fonts-dejavu-core fonts-wqy-microhei fonts-wine
  fusefat dosfstools mtools libfuse3-dev fuse3
  strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
