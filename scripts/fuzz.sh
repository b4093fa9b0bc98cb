#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz
# and runs each one, with the libFuzzer options given (-runs=N or -max_total_time=S), as many
# at once as there are processors. Each target starts from its seeds in fuzz/corpus/NAME
# (with the words of fuzz/NAME.dict) and keeps what it finds in build-fuzz/corpus/NAME; a
# crash leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$build/crashes" "$build/logs"

run_target() {
  local name=$1
  shift
  local dictionary=()
  [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
  mkdir -p "$build/corpus/$name" "fuzz/corpus/$name"
  local status=0
  "$build/fuzz_$name" "$@" "${dictionary[@]}" -artifact_prefix="$build/crashes/$name-" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$name.status"
}

names=()
for target in "$build"/fuzz_*; do
  name=${target##*/fuzz_}
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
  run_target "$name" "$@" &
  names+=("$name")
done
wait

failed=()
for name in "${names[@]}"; do
  log="$build/logs/$name.log"
  if [ "$(cat "$build/logs/$name.status")" = 0 ]; then
    echo "fuzz_$name: $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log"), no crash"
  else
    echo "fuzz_$name: CRASHED, see $log"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 5
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "crashed: ${failed[*]}" >&2; exit 1; }
