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
#@ include validation/env/env_preamble.sh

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
