#!/usr/bin/env bash
# Installs what is needed, builds an optimised player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/bin/korvane-player ]; then
  # Without a recorder disk the player has nothing to show: give it the sample disk.
  if [ -z "${KORVANE_RECORDER_ROOTS:-}" ] && ! build/bin/make_sample_disk --probe >/dev/null; then
    if [ ! -d build/sample-disk ]; then
      rm -rf build/sample-disk.new
      build/bin/make_sample_disk build/sample-disk.new && mv build/sample-disk.new build/sample-disk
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
