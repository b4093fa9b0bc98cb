#!/usr/bin/env bash
# One entry for the whole set-up: installs what is missing, builds, then
#   ./dev.sh main    runs the main job: an installation's main road on a fresh default machine
#   ./dev.sh test    runs the test suites (add --sanitize for the ASan/UBSan build)
#   ./dev.sh bench   runs the benchmarks
#   ./dev.sh fuzz    runs each fuzz target a million times (or with the libFuzzer options given)
set -euo pipefail
cd "$(dirname "$0")"

job=${1:-main}
shift || true
sanitize=OFF
build=build
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  build=build-sanitize
fi

scripts/install-deps.sh
if [ "$job" = fuzz ]; then
  [ $# -gt 0 ] || set -- -runs=1000000
  exec scripts/fuzz.sh "$@"
fi
cmake -S . -B "$build" -DKR_SANITIZE=$sanitize -DKR_BUILD_BENCH=$([ $sanitize = ON ] && echo OFF || echo ON) >/dev/null
cmake --build "$build" -j"$(nproc)"

case "$job" in
  main) scripts/main-job.sh "$build/bin" ;;
  test) ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ;;
  bench) for b in "$build"/bin/bench_*; do "$b"; done ;;
  build) ;;
  *) echo "usage: ./dev.sh main|test|bench|build [--sanitize] | ./dev.sh fuzz [libFuzzer options]" >&2; exit 2 ;;
esac
