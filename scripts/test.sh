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
# The build's progress: ninja's "[n/N] ..." steps and the compiler's
# diagnostics; the whole output is kept in build/test-install.log and its end
# shown when the build fails.
mkdir -p build
install_log=build/test-install.log
if ! python3 -m pip install -v --config-settings=cmake.define.TZR_BUILD_TESTS=ON . 2>&1 |
    tee "$install_log" |
    { grep --line-buffered -E '^ *\[[0-9]+/[0-9]+\] |(warning|error):|^Successfully installed' || true; }
then
  tail -n 40 "$install_log"
  echo "test.sh: the build failed; its whole output is in $install_log" >&2
  exit 1
fi
python3 examples/compile_room.py >/dev/null

# The type stub against the built module. Without a stub installed stubtest
# finds nothing to compare and passes, so the stub's presence is checked first.
python3 - <<'PY'
import pathlib, _tzr_py
here = pathlib.Path(_tzr_py.__file__).parent
for stub in (here / "_tzr_py.pyi", here / "_tzr_py-stubs" / "__init__.pyi"):
    assert stub.is_file(), f"the type stub is not installed: {stub}"
PY
python3 -m mypy.stubtest _tzr_py

ctest --test-dir "$build_dir" --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Lint and type check of the script package and the run scripts (ruff and
# mypy, pinned in tests/requirements.txt, were installed above).
bash assets/scripting/lint.sh

# Run from the tests folder so that the installed module is the one imported.
cd tests && python3 -m pytest -q -rs -p no:cacheprovider .
