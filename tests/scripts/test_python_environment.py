"""The custom Python environment scripts: env_creation.py builds and packs a
virtual environment from a requirements text, env_activation.sh unpacks it
in another container and runs a script inside it. Pip works offline here:
the requirement is a wheel made by the test."""

import base64
import hashlib
import json
import os
import shutil
import stat
import zipfile

import pytest

from script_helpers import ASSETS, run, run_python, shipped_script

CREATE = ASSETS / "validation" / "env" / "env_creation.py"
ACTIVATE = ASSETS / "validation" / "env" / "env_activation.sh"

def shipped(source, root):
    """The script as the build ships it, the shared set-up included."""
    path = root / "shipped" / source.name
    path.parent.mkdir(exist_ok=True)
    path.write_bytes(shipped_script(source))
    return path


OFFLINE = {"PIP_NO_INDEX": "1", "PIP_RETRIES": "0", "PIP_TIMEOUT": "2",
           "PIP_DISABLE_PIP_VERSION_CHECK": "1"}


def make_wheel(folder, name="tzr_env_probe", version="0.1"):
    """A minimal pure-Python wheel holding one module."""
    path = folder / "{}-{}-py3-none-any.whl".format(name, version)
    info = "{}-{}.dist-info".format(name, version)
    files = {
        name + ".py": "GREETING = 'hello from the environment'\n",
        info + "/METADATA": "Metadata-Version: 2.1\nName: {}\nVersion: {}\n".format(name, version),
        info + "/WHEEL": "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
    }
    record = []
    for member, text in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(text.encode()).digest()).rstrip(b"=")
        record.append("{},sha256={},{}".format(member, digest.decode(), len(text.encode())))
    record.append(info + "/RECORD,,")
    files[info + "/RECORD"] = "\n".join(record) + "\n"
    with zipfile.ZipFile(path, "w") as archive:
        for member, text in files.items():
            archive.writestr(member, text)
    return path


def fake_nix_store(root, log):
    """Store entries whose directories the scripts put in front of PATH and
    LD_LIBRARY_PATH; the store's zstd logs both variables, then runs the
    machine's zstd."""
    store = root / "nix" / "store"
    real_zstd = shutil.which("zstd")
    for folder, files in {
        "bbb-git-2.40/bin": ["git"],
        "aaa-git-lfs/bin": ["git-lfs"],
        "ccc-zstd-1.5/bin": ["zstd"],
        "ddd-zlib-1.3/lib": ["libz.so"],
        "eee-gcc-12/lib": ["libstdc++.so"],
    }.items():
        (store / folder).mkdir(parents=True)
        for name in files:
            (store / folder / name).write_text("")
    zstd = store / "ccc-zstd-1.5" / "bin" / "zstd"
    zstd.write_text('#!/bin/sh\necho "PATH=$PATH" >> {0}\necho "LD=$LD_LIBRARY_PATH" >> {0}\n'
                    'exec {1} "$@"\n'.format(log, real_zstd))
    zstd.chmod(zstd.stat().st_mode | stat.S_IEXEC)
    return store


def build(root, requirements, extra=None):
    (root / "input" / "requirements.txt").write_text(requirements)
    return run_python(shipped(CREATE, root), root, extra_env=dict(OFFLINE, **(extra or {})), timeout=600)


@pytest.fixture
def built(root, tmp_path):
    wheel = make_wheel(tmp_path)
    log = tmp_path / "zstd.log"
    store = fake_nix_store(root, log)
    result = build(root, "{}\n".format(wheel), extra={"LD_LIBRARY_PATH": "/old/lib"})
    assert result.returncode == 0, result.stderr
    return root, store, log


def test_build_packs_the_environment_and_reports(built):
    root, store, log = built
    assert (root / "output" / "custom_environment.tar.zst").is_file()
    assert not (root / "scratch" / "custom_environment.tar.zst").exists()
    report = json.loads((root / "output" / "report.json").read_text())
    assert list(report) == ["create_env_stdout_log", "create_env_stderr_log", "pip_list"]
    assert {"name": "tzr_env_probe", "version": "0.1"} in [
        {"name": p["name"], "version": p["version"]} for p in report["pip_list"]]
    out = report["create_env_stdout_log"]
    for label in ("pip install requirements", "compress virtual environment",
                  "move environment to output"):
        assert "Starting '{}'".format(label) in out
    assert out.count("Completed in ") == 3

    # zstd ran from the store: after the activated environment, zstd's
    # directory, then git's (sorted), then the old PATH; gcc's libraries
    # before zlib's before the old ones.
    seen = dict(line.split("=", 1) for line in log.read_text().splitlines()[:2])
    path = seen["PATH"].split(":")
    assert path[0] == str(root / "scratch" / "custom_environment" / "bin")
    assert path[1:4] == [str(store / "ccc-zstd-1.5/bin"), str(store / "aaa-git-lfs/bin"),
                        str(store / "bbb-git-2.40/bin")]
    assert "" not in path
    assert seen["LD"].split(":")[:3] == [str(store / "eee-gcc-12/lib"),
                                         str(store / "ddd-zlib-1.3/lib"), "/old/lib"]


def test_activation_unpacks_and_runs_the_script_in_the_environment(built, tmp_path):
    root, _, _ = built
    # a fresh container of the same root: the archive mounted, no environment yet
    shutil.rmtree(root / "scratch")
    (root / "scratch").mkdir()
    mounted = root / "input" / "custom_environment"
    mounted.mkdir()
    shutil.move(str(root / "output" / "custom_environment.tar.zst"), mounted)
    script = root / "input" / "job.py"
    script.write_text("import sys, tzr_env_probe\nprint(tzr_env_probe.GREETING)\n"
                      "print(sys.prefix)\nsys.exit(7)\n")

    result = run(["bash", shipped(ACTIVATE, root), script], root)
    assert result.returncode == 7, result.stderr
    assert "hello from the environment" in result.stdout
    assert str(root / "scratch" / "custom_environment") in result.stdout
    for label in ("copy environment to scratch", "decompress environment",
                  "remove compressed environment"):
        assert "Starting '{}'".format(label) in result.stdout
    assert not (root / "scratch" / "custom_environment.tar.zst").exists()


def test_activation_without_an_archive_fails_before_the_script(root):
    script = root / "input" / "job.py"
    script.write_text("print('ran')\n")
    result = run(["bash", shipped(ACTIVATE, root), script], root)
    assert result.returncode != 0
    assert "ran" not in result.stdout


def test_failed_build_reports_its_output_and_writes_nothing(root):
    result = build(root, "tzr-no-such-package==1.0\n")
    assert result.returncode != 0
    assert "Environment creation failed, out=" in result.stderr
    assert " err=" in result.stderr
    assert sorted(os.listdir(root / "output")) == []


def test_credentials_in_requirement_urls_never_reach_the_error(root):
    # loopback port 9 (discard) refuses at once
    result = build(root, "https://someone:s3cret-token@127.0.0.1:9/pkg-1.0-py3-none-any.whl\n")
    assert result.returncode != 0
    assert "Environment creation failed" in result.stderr
    assert "127.0.0.1" in result.stderr
    assert "s3cret-token" not in result.stderr
    assert "someone" not in result.stderr
