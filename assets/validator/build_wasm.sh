#!/usr/bin/env bash
# Builds the validator as a WASI command (wasm32), reproducibly: the same
# sources and toolchain give the same bytes on every run.
#
#   bash assets/validator/build_wasm.sh [OUTPUT]     (default: assets/validator/validate.wasm)
#
# Toolchain: Debian's clang 14, lld, wasi-libc and the wasm32 compiler-rt
# builtins, and Python with phonenumbers==8.13.9 for the phone-number tables.
# Missing pieces are installed when this runs as root (apt-get, pip).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/validate.wasm}"

packages=(clang-14 lld-14 wasi-libc libclang-rt-14-dev-wasm32)
missing=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "build_wasm.sh: missing Debian packages: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi
if ! python3 -c 'import phonenumbers, sys; sys.exit(phonenumbers.__version__ != "8.13.9")' 2>/dev/null; then
  python3 -m pip install -q 'phonenumbers==8.13.9'
fi

cxx=clang++-14
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_phone_tables.py" "$work/phone_tables.inc"

# Paths are mapped so that no build directory ends up in the binary.
flags=(
  --target=wasm32-wasi -std=c++20 -O2
  -fno-exceptions -fno-rtti -nostdlib++
  -Wall -Wextra
  -I"$work"
  -ffile-prefix-map="$here"=validator
  -ffile-prefix-map="$work"=generated
)
sources=(checks config csv driver main numbers phone platform validate)
objects=()
for name in "${sources[@]}"; do
  "$cxx" "${flags[@]}" -c "$here/src/$name.cpp" -o "$work/$name.o"
  objects+=("$work/$name.o")
done
"$cxx" --target=wasm32-wasi -nostdlib++ "${objects[@]}" -o "$work/validate.wasm" \
  -Wl,--export=main -Wl,--strip-all -Wl,-z,stack-size=1048576

# The module must import exactly this interface and export memory, _start and main.
expected="args_get args_sizes_get environ_get environ_sizes_get fd_close fd_prestat_dir_name fd_prestat_get fd_read fd_write path_open proc_exit random_get"
actual="$(python3 - "$work/validate.wasm" <<'EOF'
import sys

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\0asm\x01\0\0\0", "not a version 1 WebAssembly module"

def leb(at):
    value = shift = 0
    while True:
        byte = data[at]; at += 1
        value |= (byte & 0x7F) << shift; shift += 7
        if byte < 0x80:
            return value, at

def name(at):
    n, at = leb(at)
    return data[at:at + n].decode(), at + n

imports, exports, at = [], [], 8
while at < len(data):
    section = data[at]; size, at = leb(at + 1); end = at + size
    if section in (2, 7):
        count, p = leb(at)
        for _ in range(count):
            if section == 2:
                module, p = name(p); field, p = name(p)
                kind = data[p]; p += 1
                if kind != 0:
                    raise SystemExit("unexpected import kind %d" % kind)
                _, p = leb(p)
                imports.append(field if module == "wasi_snapshot_preview1" else module + "." + field)
            else:
                field, p = name(p); p += 1; _, p = leb(p)
                exports.append(field)
    at = end
print(" ".join(sorted(imports)) + "|" + " ".join(sorted(exports)))
EOF
)"
if [[ "$actual" != "$expected|_start main memory" ]]; then
  echo "build_wasm.sh: unexpected imports or exports: $actual" >&2
  exit 1
fi

cp "$work/validate.wasm" "$out"
echo "built $out ($(wc -c <"$out") bytes)"
