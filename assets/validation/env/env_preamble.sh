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
