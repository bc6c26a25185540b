#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and installs the module
# with the C++ unit tests in the same build folder (the core is compiled once
# for both), runs the C++ tests, then the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for pkg in g++ libssl-dev libgtest-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
# The Spark tests need a Java runtime (17 or later); the image may have one
# that is not a Debian package.
command -v java >/dev/null 2>&1 || missing+=(default-jre-headless)
if ((${#missing[@]})); then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

python3 -m pip install -q -r tests/requirements.txt -r tests/scripts_requirements.txt \
  -r tests/validator/requirements.txt
# The compile-check tests run `cmake -P` from the PATH when ctest runs (pip's
# build may have used a cmake of its own that is gone by then).
command -v cmake >/dev/null 2>&1 || python3 -m pip install -q 'cmake>=3.25'
# pyproject.toml names the build folder; the C++ tests are built in it too.
build_dir="build/$(python3 -c 'import sys; print(sys.implementation.cache_tag)')"
python3 -m pip install -q --config-settings=cmake.define.TZR_BUILD_TESTS=ON .
python3 examples/compile_room.py >/dev/null

ctest --test-dir "$build_dir" --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Lint and type check of the script package and the run scripts.
python3 -m pip install -q ruff mypy
bash assets/scripting/lint.sh

# Run from the tests folder so that the installed module is the one imported.
cd tests && python3 -m pytest -q -rs -p no:cacheprovider .
