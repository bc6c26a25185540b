#!/usr/bin/env bash
# Lints (ruff) and type-checks (mypy) the script package and the run scripts
# as they stand in the source tree, and lints the tests and benchmarks. A run
# script imports the names of the build-time frame from script_frame
# (frame/script_frame.pyi describes them), so every source reads as valid
# Python. Run scripts of different folders share file names, so each folder is
# type-checked on its own.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(media_insights/v5 media_insights/v4 media_insights/shared media_insights/v0_to_v3 media_insights/v0_to_v2 media_insights/v3
         audience_builder/v6 audience_builder/v0 audience_builder/v0_to_v1 audience_builder/v0_to_v4
         audience_builder/v1_to_v4 audience_builder/v2_to_v4 audience_builder/shared
         lookalike_media lookalike_media/v1 lookalike_media/v2 lookalike_media/v3 lookalike_media/early
         lookalike_media/early/matching_info lookalike_media/early/v0 data_lab)
python3 -m ruff check --no-cache --config scripting/ruff.toml media/vx_media_dcr scripting/frame/script_root.py \
  "${folders[@]}"
# The tests and benchmarks are held to the same lint (not type-checked).
python3 -m ruff check --no-cache --config scripting/ruff.toml ../tests ../bench

export MYPYPATH="$PWD/media:$PWD/scripting/frame"
cache="$(mktemp -d)"
trap 'rm -rf "$cache"' EXIT
mypy=(python3 -m mypy --config-file scripting/mypy.ini --cache-dir "$cache")
"${mypy[@]}" -p vx_media_dcr
for folder in "${folders[@]}"; do
  "${mypy[@]}" "$folder"/*.py
done
