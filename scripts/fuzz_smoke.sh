#!/usr/bin/env bash
# A short run of every libFuzzer target under AddressSanitizer and UBSan.
# Longer runs: FUZZ_SECONDS=600 bash scripts/fuzz_smoke.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"

missing=()
for pkg in clang libclang-rt-14-dev libssl-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if ((${#missing[@]})); then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B build/fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTZR_BUILD_FUZZERS=ON -DTZR_SANITIZE=ON >/dev/null
cmake --build build/fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
for source in fuzz/*_fuzz.cpp; do
  target="$(basename "$source" .cpp)"
  corpus="$(mktemp -d)"
  seeds=()
  seed_dir="fuzz/${target%_fuzz}_corpus"
  [ -d "$seed_dir" ] && seeds=("$seed_dir")
  echo "== $target (${seconds}s)"
  log="$corpus.log"
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
      "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log" || true
  rm -rf "$corpus" "$log"
done
