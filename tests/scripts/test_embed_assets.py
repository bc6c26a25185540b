"""The build step that embeds the assets and lists their keys
(scripts/embed_assets.py): the header's key list and the source's data rows
must agree position by position, since a key is its position."""

import pathlib
import re
import subprocess
import sys

import pytest

EMBED = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "embed_assets.py"


def run(tmp_path, manifest_text, *extra_args):
    manifest = tmp_path / "embedded.txt"
    manifest.write_text(manifest_text)
    header, source = tmp_path / "keys.hpp", tmp_path / "data.cpp"
    result = subprocess.run([sys.executable, EMBED, manifest, "--header", header, "--source",
                             source, "--generated", tmp_path / "made", *extra_args],
                            capture_output=True, text=True)
    return result, header, source


def test_keys_and_data_rows_agree(tmp_path):
    (tmp_path / "made").mkdir()
    (tmp_path / "b.py").write_bytes(b"same")
    (tmp_path / "made" / "a.py").write_bytes(b"same")
    (tmp_path / "z.bin").write_bytes(bytes([0, 255, 7]))
    (tmp_path / "packed.tar.gz").write_bytes(b"\x1f\x8b")
    result, header, source = run(
        tmp_path, "# comment\n\nz/z.bin z.bin\nb/b.py b.py\nB/a.py @generated/a.py\n",
        f"--extra=m/packed.tar.gz={tmp_path / 'packed.tar.gz'}")
    assert result.returncode == 0, result.stderr
    keys = re.findall(r'^    "(.*)",$', header.read_text(), re.M)
    assert keys == ["B/a.py", "b/b.py", "m/packed.tar.gz", "z/z.bin"]  # byte order
    assert "std::array<std::string_view, 4> kKeys" in header.read_text()
    rows = re.findall(r"^    \{reinterpret_cast<const char\*>\((kData\d+)\), (\d+)\},  // (.*)$",
                      source.read_text(), re.M)
    assert [key for _, _, key in rows] == keys
    assert [int(size) for _, size, _ in rows] == [4, 4, 2, 3]
    arrays = dict(re.findall(r"const unsigned char (kData\d+)\[\] = \{\n    ([\d,]*),\n",
                             source.read_text()))
    assert rows[0][0] == rows[1][0]  # the same bytes are embedded once
    assert len(arrays) == 3
    assert arrays[rows[3][0]] == "0,255,7"


@pytest.mark.parametrize("manifest_text, extra, message", [
    ("a x\na y\n", [], "listed twice"),
    ("a x\n", ["--extra=a=/x"], "listed twice"),
    ('a"b x\n', [], "printable ASCII"),
    ("a\\b x\n", [], "printable ASCII"),
    ("a x y\n", [], 'expected "key path"'),
    ("a\n", [], 'expected "key path"'),
    ("a x\n", ["--extra=a"], "KEY=PATH"),
    ("a missing.py\n", [], "missing.py"),
])
def test_faults_stop_the_build(tmp_path, manifest_text, extra, message):
    (tmp_path / "x").write_text("")
    result, header, source = run(tmp_path, manifest_text, *extra)
    assert result.returncode == 1
    assert message in result.stderr
    assert not source.exists()
