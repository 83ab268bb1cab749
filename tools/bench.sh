#!/usr/bin/env bash
# Installs what is needed, builds the benchmarks optimised (Release, in build-bench) and runs
# them: all of them, or those named (container_read runs bench_container_read).
set -euo pipefail
usage="usage: bash tools/bench.sh [name ...]\n  builds the benchmarks (Release) in build-bench and runs them all, or the ones named\n  (bench/<name>.cpp); the player's benchmarks run on an X server of their own (xvfb-run)"
case "${1:-}" in
  -h|--help) printf '%b\n' "$usage"; exit 0 ;;
  -*) printf 'unknown option %s\n%b\n' "$1" "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in bench/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
for name in "${names[@]}"; do
  if [ ! -f "bench/$name.cpp" ]; then
    printf 'no benchmark %s (bench/%s.cpp)\n%b\n' "$name" "$name" "$usage" >&2
    exit 2
  fi
done
bash tools/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF \
      -DKV_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("bench_$name"); done
cmake --build build-bench --target "${targets[@]}"
cd build-bench/bin
rc=0
for name in "${names[@]}"; do
  echo "== bench_$name"
  xvfb-run -a -s "-screen 0 1920x1080x24" "./bench_$name" || rc=1
done
exit $rc
