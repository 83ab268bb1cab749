#!/usr/bin/env bash
# Installs what is needed, builds an optimised player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/bin/korvane-player ]; then
  exec build/bin/korvane-player "$@"
elif [ -x build/bin/velmaro ]; then
  exec build/bin/velmaro "$@"
else
  echo "Neither program is built yet: the player and the converter are still to come." >&2
  exit 1
fi
