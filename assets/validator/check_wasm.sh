#!/usr/bin/env bash
# Rebuilds the validator's WebAssembly binary and fails when its bytes differ
# from the committed assets/validator/validate.wasm (stale binary, or a
# toolchain that no longer builds the same bytes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash "$here/build_wasm.sh" "$work/validate.wasm" >/dev/null
if ! cmp -s "$work/validate.wasm" "$here/validate.wasm"; then
  echo "check_wasm.sh: assets/validator/validate.wasm differs from a fresh build of its sources;" \
       "run assets/validator/build_wasm.sh and commit the result" >&2
  exit 1
fi
echo "check_wasm.sh: validate.wasm matches its sources"
