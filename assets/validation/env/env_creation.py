"""Builds the custom Python environment: a virtual environment with the
requirements of /input/requirements.txt, packed as one zstd-compressed tar
archive into /output, with a build report (/output/report.json)."""

import json
import os
import re
import subprocess

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")

BUILD_SCRIPT = r'''#!/usr/bin/env bash
set -euo pipefail
shopt -s nullglob

root="${TZR_TEST_ROOT:-}"

time_execution() {
  echo "Starting '$1'"
  local start=$SECONDS
  echo "Running $2"
  eval "$2"
  echo "Completed in $((SECONDS - start)) seconds"
}

# The directories, each once and sorted, that hold the files matching the
# pattern, joined by ":".
directories_of() {
  local file
  local -a found=()
  for file in $1; do
    found+=("$(dirname "$file")")
  done
  if ((${#found[@]})); then
    local joined
    joined="$(printf '%s\n' "${found[@]}" | sort -u | tr '\n' ':')"
    echo "${joined%:}"
  fi
}

# Puts the directories in front of a ":"-separated list, adding no empty entry.
prepend() {
  if [[ -z "$1" ]]; then
    echo "$2"
  elif [[ -z "$2" ]]; then
    echo "$1"
  else
    echo "$1:$2"
  fi
}

# git (for requirements from git repositories) and zstd
PATH="$(prepend "$(directories_of "$root/nix/store/*git*/bin/*")" "$PATH")"
PATH="$(prepend "$(directories_of "$root/nix/store/*zstd*/bin/*")" "$PATH")"
export PATH
# libraries that some packages load
LD_LIBRARY_PATH="$(prepend "$(directories_of "$root/nix/store/*zlib*/lib/libz.so")" "${LD_LIBRARY_PATH:-}")"
LD_LIBRARY_PATH="$(prepend "$(directories_of "$root/nix/store/*gcc*/lib/libstdc++.so")" "$LD_LIBRARY_PATH")"
export LD_LIBRARY_PATH
# keep the system's packages visible inside the virtual environment
PYTHONPATH="$(python -c 'import sys; print(sys.path[-1])')"
export PYTHONPATH

python -m venv --system-site-packages "$root/scratch/custom_environment"
source "$root/scratch/custom_environment/bin/activate"

time_execution "pip install requirements" "pip install -r '$root/input/requirements.txt'"
pip list --format=json > "$root/tmp/pip_list.json"
time_execution "compress virtual environment" \
  "tar -C '$root/scratch' -cf - custom_environment | zstd -19 -T0 -q -o '$root/scratch/custom_environment.tar.zst'"
time_execution "move environment to output" "mv '$root/scratch/custom_environment.tar.zst' '$root/output/'"
'''

# scheme://user:password@host: pip may echo requirement URLs with their
# credentials; none reach the report or an error message.
_URL_CREDENTIALS = re.compile(r"(\b[A-Za-z][A-Za-z0-9+.-]*://)[^/\s@]+@")


def redact(text):
    return _URL_CREDENTIALS.sub(r"\1***@", text)


def main():
    script_path = ROOT + "/tmp/create_env.sh"
    with open(script_path, "w", encoding="utf-8") as f:
        f.write(BUILD_SCRIPT)
    process = subprocess.run(["bash", script_path], capture_output=True)
    create_env_stdout_log = redact(process.stdout.decode("utf-8", errors="replace"))
    create_env_stderr_log = redact(process.stderr.decode("utf-8", errors="replace"))
    if process.returncode != 0:
        raise Exception("Environment creation failed, out={} err={}".format(
            create_env_stdout_log, create_env_stderr_log))
    with open(ROOT + "/tmp/pip_list.json", encoding="utf-8") as f:
        pip_list = json.load(f)
    with open(ROOT + "/output/report.json", "w", encoding="utf-8") as f:
        json.dump({
            "create_env_stdout_log": create_env_stdout_log,
            "create_env_stderr_log": create_env_stderr_log,
            "pip_list": pip_list,
        }, f)


if __name__ == "__main__":
    main()
