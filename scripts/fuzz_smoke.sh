#!/usr/bin/env bash
# A short run of every libFuzzer target under AddressSanitizer and UBSan.
# Longer runs: FUZZ_SECONDS=600 bash scripts/fuzz_smoke.sh
#
#   bash scripts/fuzz_smoke.sh [install|build|run]...   (default: all three)
#
# The steps apart let CI install the toolchain before other steps run (apt-get
# takes one lock), build while the Python tests run, and run at the end.
# The targets run side by side, FUZZ_JOBS at a time (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-$(nproc)}"
steps=("$@")
((${#steps[@]})) || steps=(install build run)

install() {
  local missing=() pkg
  for pkg in clang libclang-rt-14-dev libssl-dev; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

build() {
  local generator=() python
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  # The build's generators and the validator's phone-number tables
  # (phonenumbers) run with the python3 that the test command installs the
  # packages into, not with an interpreter that CMake finds on its own (a
  # virtual environment's python3 that is not activated is followed to the
  # interpreter it was made from, which lacks its packages). Passed on every
  # configure: the folder keeps the interpreter it was configured with.
  python="$(python3 -c 'import sys; print(sys.executable)')"
  # The core in batches of sources (TZR_UNITY_BUILD): on two cores, compiling
  # each source apart under the sanitizers took longer than every other CI
  # step together.
  # Line tables only: the runs still report file and line of every sanitizer
  # finding, and the objects are half the size they are with full debug information.
  CC=clang CXX=clang++ cmake -S . -B build/fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPython_EXECUTABLE="$python" -DPython3_EXECUTABLE="$python" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DTZR_BUILD_FUZZERS=ON -DTZR_SANITIZE=ON -DTZR_UNITY_BUILD=ON >/dev/null
  cmake --build build/fuzz --target tzr_fuzzers -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

run_one() {
  local target="$1" log="$2" corpus seeds=() seed_dir
  corpus="$(mktemp -d)"
  seed_dir="fuzz/${target%_fuzz}_corpus"
  [ -d "$seed_dir" ] && seeds=("$seed_dir")
  local status=0
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
    "${seeds[@]}" >"$log" 2>&1 || status=$?
  rm -rf "$corpus"
  return $status
}

run() {
  local logs targets=() source target i failed=0
  logs="$(mktemp -d)"
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
  declare -A pid_of
  for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    echo "== $target (${seconds}s)"
    run_one "$target" "$logs/$target.log" &
    pid_of[$target]=$!
  done
  for target in "${targets[@]}"; do
    if wait "${pid_of[$target]}"; then
      echo "$target: $(grep -E "stat::number_of_executed_units" "$logs/$target.log" || true)"
    else
      echo "== $target failed:"
      tail -n 60 "$logs/$target.log"
      failed=1
    fi
  done
  rm -rf "$logs"
  return $failed
}

for step in "${steps[@]}"; do
  case "$step" in
    install|build|run) "$step" ;;
    *) echo "fuzz_smoke.sh: unknown step '$step' (install, build or run)" >&2; exit 2 ;;
  esac
done
