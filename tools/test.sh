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
# ccache where there is one: the test programs' precompiled header is cached only when the
# defines and time macros it was made with are not looked at.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  sloppiness="$(ccache --get-config sloppiness 2>/dev/null || true)"
  export CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
fi
# Line tables (-g1) are all the sanitizers' reports need, and build faster than full debug data.
# The benchmarks are tools/bench.sh's.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DKV_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-test
cd build-test
# The widget tests and journeys run side by side, each in a session of its own (its own X
# server, runtime folder and mount namespace: tests/own_session.h). The tests that measure real
# time run after them, one at a time, so that their limits measure the program rather than
# its neighbours.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh -c 'rc=0
         ctest --output-on-failure -j"$(nproc)" -LE realtime || rc=1
         ctest --output-on-failure -L realtime || rc=1
         exit $rc'
