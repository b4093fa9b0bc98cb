#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz
# and runs each one, with the libFuzzer options given (-runs=N or -max_total_time=S).
# Each target starts from its seeds in fuzz/corpus/NAME (with the words of fuzz/NAME.dict) and keeps what it finds in
# build-fuzz/corpus/NAME; a crash leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
cmake -S fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$build/crashes" "$build/logs"
failed=()
for target in "$build"/fuzz_*; do
  name=${target##*/fuzz_}
  mkdir -p "$build/corpus/$name" "fuzz/corpus/$name"
  log="$build/logs/$name.log"
  dictionary=()
  [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
  if "$target" "$@" "${dictionary[@]}" -artifact_prefix="$build/crashes/$name-" "$build/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz_$name: $(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log"), no crash"
  else
    echo "fuzz_$name: CRASHED, see $log"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 5
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "crashed: ${failed[*]}" >&2; exit 1; }
