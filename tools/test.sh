#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers and runs every test.
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help) printf '%b\n' "usage: bash tools/test.sh\n  installs what is needed, builds with the sanitizers in build-test and runs every test"; exit 0 ;;
  *) printf 'unknown option %s\n%b\n' "$1" "usage: bash tools/test.sh\n  installs what is needed, builds with the sanitizers in build-test and runs every test" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# Line tables (-g1) are all the sanitizers' reports need, and build faster than full debug data.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build-test
cd build-test
# The tests that measure real time run after the others, one at a time, so that their limits
# measure the program rather than its neighbours.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh -c 'rc=0
         ctest --output-on-failure -j"$(nproc)" -LE realtime || rc=1
         ctest --output-on-failure -L realtime || rc=1
         exit $rc'
