#!/usr/bin/env bash
# Installs what is needed, builds an optimised player and starts it (arguments go to the
# player). On the first run it speaks the desktop's language, and without a recorder disk it
# gets the sample disk, made again each day so that the search page's default range finds it.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help)
    echo "usage: bash tools/run.sh [player arguments]"
    echo "  builds build/bin/korvane-player (Release) and starts it; without a mounted recorder"
    echo "  disk or KORVANE_RECORDER_ROOTS it plays the sample disk in build/sample-disk"
    exit 0 ;;
esac

# The installer's start-up language for a first run, from LC_ALL or LANG.
startup_language() {
  case "${LC_ALL:-${LANG:-}}" in
    zh_TW*|zh_HK*|zh_MO*) echo "Traditional Chinese" ;;
    zh*) echo "Simplified Chinese" ;;
    ru*) echo "Russian" ;;
    es*) echo "Spanish" ;;
    *) echo "English" ;;
  esac
}
bash tools/install-deps.sh
# Only what this script starts: the player, the converter and the sample makers; the tests
# and the benchmarks are tools/test.sh's.
echo "Configuring the Release build in build/ ..."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
echo "Building the player, the converter and the sample disk maker ..."
cmake --build build
if [ -x build/bin/korvane-player ]; then
  if [ ! -e build/bin/Vevavuviz.dat ]; then
    printf '[Lang]\r\nStartupLang=%s\r\n' "$(startup_language)" > build/bin/StartupLang.ini
  fi
  # Without a recorder disk the player has nothing to show: give it the sample disk, dated a
  # few minutes before now (a disk made on another day is made again).
  if [ -z "${KORVANE_RECORDER_ROOTS:-}" ] && ! build/bin/make_sample_disk --probe >/dev/null; then
    if [ -d build/sample-disk ] && [ -z "$(find build/sample-disk -maxdepth 0 -newermt "$(date +%F)")" ]; then
      rm -rf build/sample-disk
    fi
    if [ ! -d build/sample-disk ]; then
      rm -rf build/sample-disk.new
      # Made beside and renamed when whole: a cut-off run leaves no half disk to play.
      build/bin/make_sample_disk build/sample-disk.new >/dev/null
      mv build/sample-disk.new build/sample-disk
      echo "sample recorder disk written to build/sample-disk"
    fi
    export KORVANE_RECORDER_ROOTS="$PWD/build/sample-disk"
  fi
  exec build/bin/korvane-player "$@"
elif [ -x build/bin/velmaro ]; then
  exec build/bin/velmaro "$@"
else
  echo "Neither program is built yet: the player and the converter are still to come." >&2
  exit 1
fi
