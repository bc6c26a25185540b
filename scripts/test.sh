#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and installs the module,
# builds and runs the C++ unit tests, then the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for pkg in g++ libssl-dev libgtest-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if ((${#missing[@]})); then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

python3 -m pip install -q -r tests/requirements.txt -r tests/scripts_requirements.txt \
  -r tests/validator/requirements.txt
python3 -m pip install -q .
python3 examples/compile_room.py >/dev/null

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B build/cpp "${generator[@]}" -DTZR_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/cpp -j "$(nproc)"
ctest --test-dir build/cpp --output-on-failure -j "$(nproc)"

# Run from the tests folder so that the installed module is the one imported.
cd tests && python3 -m pytest -q -p no:cacheprovider .
