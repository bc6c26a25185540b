"""The deterministic packer of script packages (scripts/pack_archive.py), on the
small package under fixture_package/, read back with Python's tarfile and gzip
and, where installed, with the tar program."""

import gzip
import importlib
import importlib.util
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
PACKER = REPO / "scripts" / "pack_archive.py"
FIXTURE = pathlib.Path(__file__).resolve().parent / "fixture_package"

spec = importlib.util.spec_from_file_location("pack_archive", PACKER)
pack_archive = importlib.util.module_from_spec(spec)
sys.modules[spec.name] = pack_archive  # the dataclasses in it look their module up
spec.loader.exec_module(pack_archive)

# Byte order of the paths: upper case before "_", "-" and "." before "/".
# Neither the manifest's order nor a folder-first or case-blind sort gives it.
FIXTURE_MEMBERS = [
    "fixture_pkg/README.txt",
    "fixture_pkg/__init__.py",
    "fixture_pkg/alpha.py",
    "fixture_pkg/sub-notes.txt",
    "fixture_pkg/sub/__init__.py",
    "fixture_pkg/zeta.py",
]
FIXTURE_SOURCES = {
    "fixture_pkg/zeta.py": "variants/zeta_v2.py",
}
GZIP_HEADER = bytes([0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 0xFF])


def fixture_copy(tmp_path):
    copy = tmp_path / "package"
    shutil.copytree(FIXTURE, copy)
    return copy


def header_blocks(tar: bytes):
    """The header block of every member, pax headers included, walking the
    archive by the sizes the headers give."""
    blocks, pos = [], 0
    while tar[pos:pos + 512] != bytes(512):
        block = tar[pos:pos + 512]
        blocks.append(block)
        size = int(block[124:135], 8)
        pos += 512 + -(-size // 512) * 512
    assert tar[pos:] == bytes(1024), "the tar ends with two zero blocks and nothing after"
    return blocks


def test_fixture_archive_members_and_attributes(tmp_path):
    archive = pack_archive.pack(FIXTURE / "package.txt")
    assert archive[:10] == GZIP_HEADER
    tar = gzip.decompress(archive)
    with tarfile.open(fileobj=io.BytesIO(archive), mode="r:gz") as opened:
        members = opened.getmembers()
        assert [m.name for m in members] == FIXTURE_MEMBERS
        for m in members:
            assert m.isreg() and m.mode == 0o644
            assert (m.uid, m.gid, m.uname, m.gname, m.mtime) == (0, 0, "root", "wheel", 0)
            assert m.pax_headers == {}
            source = FIXTURE / FIXTURE_SOURCES.get(m.name, m.name)
            expected = source.read_bytes()
            if m.name == "fixture_pkg/__init__.py":
                expected = expected.replace(b"@PACKAGE_VERSION@", b"1.2.3")
            assert opened.extractfile(m).read() == expected
    blocks = header_blocks(tar)
    assert len(blocks) == len(FIXTURE_MEMBERS)
    for block in blocks:
        assert block[156:157] == b"0" and block[257:265] == b"ustar\x0000"
    assert len(tar) == sum(512 + -(-m.size // 512) * 512 for m in members) + 1024


def test_unpacked_package_imports_with_its_version(tmp_path):
    with tarfile.open(fileobj=io.BytesIO(pack_archive.pack(FIXTURE / "package.txt"))) as opened:
        opened.extractall(tmp_path)
    sys.path.insert(0, str(tmp_path))
    try:
        package = importlib.import_module("fixture_pkg")
        assert package.__version__ == "1.2.3"
        assert package.greet("x") == "hello x" and package.ANSWER == 42
        assert importlib.import_module("fixture_pkg.zeta").LAST == "zeta"
    finally:
        sys.path.remove(str(tmp_path))
        for name in [n for n in sys.modules if n.split(".")[0] == "fixture_pkg"]:
            del sys.modules[name]


def test_tar_program_reads_the_same_attributes():
    tar = shutil.which("tar")
    if tar is None:
        pytest.skip("no tar program")
    listing = subprocess.run([tar, "-tvzf", "-", "--utc", "--numeric-owner"],
                             input=pack_archive.pack(FIXTURE / "package.txt"),
                             capture_output=True, check=True).stdout.decode().splitlines()
    assert [line.split()[-1] for line in listing] == FIXTURE_MEMBERS
    for line in listing:
        mode, owner, _size, day, time, _name = line.split()
        assert (mode, owner, day, time) == ("-rw-r--r--", "0/0", "1970-01-01", "00:00")


def test_packing_depends_on_nothing_but_the_listed_bytes(tmp_path):
    """Two packs are the same bytes, also from a copy whose files have other
    modification times and permissions, and through the command line."""
    first = pack_archive.pack(FIXTURE / "package.txt")
    assert pack_archive.pack(FIXTURE / "package.txt") == first
    copy = fixture_copy(tmp_path)
    for path in copy.rglob("*"):
        if path.is_file():
            os.utime(path, (1_700_000_000, 1_700_000_000))
            path.chmod(0o755)
    out = tmp_path / "out" / "package.tar.gz"
    subprocess.run([sys.executable, PACKER, copy / "package.txt", out], check=True)
    assert out.read_bytes() == first


@pytest.mark.parametrize("change", [
    "a source byte", "the version", "a member's path", "a member added", "listed order",
])
def test_any_change_of_the_inputs_changes_the_archive(tmp_path, change):
    copy = fixture_copy(tmp_path)
    manifest = copy / "package.txt"
    before = pack_archive.pack(manifest)
    text = manifest.read_text()
    if change == "a source byte":
        alpha = copy / "fixture_pkg" / "alpha.py"
        alpha.write_bytes(alpha.read_bytes().replace(b"hello", b"hellO"))
    elif change == "the version":
        manifest.write_text(text.replace("version: 1.2.3", "version: 1.2.4"))
    elif change == "a member's path":
        assert "\nfixture_pkg/alpha.py\n" in text
        manifest.write_text(text.replace("\nfixture_pkg/alpha.py\n",
                                         "\nfixture_pkg/beta.py fixture_pkg/alpha.py\n"))
    elif change == "a member added":
        (copy / "extra.py").write_text("")
        manifest.write_text(text + "fixture_pkg/extra.py extra.py\n")
    else:
        manifest.write_text("order: listed\n" + text)
    assert pack_archive.pack(manifest) != before


def test_listed_order_is_kept_when_asked(tmp_path):
    copy = fixture_copy(tmp_path)
    manifest = copy / "package.txt"
    manifest.write_text("order: listed\n" + manifest.read_text())
    listed = [line.split()[0] for line in manifest.read_text().splitlines()
              if line.startswith("fixture_pkg/")]
    with tarfile.open(fileobj=io.BytesIO(pack_archive.pack(manifest))) as opened:
        assert opened.getnames() == listed != FIXTURE_MEMBERS


@pytest.mark.parametrize("path, pax", [
    ("p/" + "a" * 98, False),                        # 100 bytes: the name field
    ("p/" + "d" * 150 + "/" + "f" * 99, False),      # split into prefix and name
    ("p/" + "f" * 120, True),                        # a name longer than 100 without a "/"
    ("p/" + "d/" * 100 + "f.py", False),             # 206 bytes, split at a "/"
    ("p/" + "d/" * 130 + "f.py", True),              # longer than 256
    ("p/caf\u00e9.py", True),                        # not ASCII
])
def test_only_paths_that_ustar_cannot_hold_get_a_pax_header(tmp_path, path, pax):
    (tmp_path / "a.py").write_text("A = 1\n")
    (tmp_path / "b.py").write_text("B = 2\n")
    manifest = tmp_path / "package.txt"
    manifest.write_text(f"p/a.py a.py\n{path} b.py\n", encoding="utf-8")
    archive = pack_archive.pack(manifest)
    with tarfile.open(fileobj=io.BytesIO(archive)) as opened:
        members = {m.name: m for m in opened.getmembers()}
        assert sorted(members) == sorted(["p/a.py", path])
        assert opened.extractfile(members[path]).read() == b"B = 2\n"
        assert members["p/a.py"].pax_headers == {}
        assert ("path" in members[path].pax_headers) == pax
    typeflags = [block[156:157] for block in header_blocks(gzip.decompress(archive))]
    assert typeflags.count(b"x") == (1 if pax else 0) and typeflags.count(b"0") == 2


@pytest.mark.parametrize("manifest_text, files, message", [
    ("version: 1\np/a.py a.py\n", {"a.py": "A = 1\n"}, "no member holds"),
    ("p/a.py a.py\n", {"a.py": "V = '@PACKAGE_VERSION@'\n"}, "gives no version"),
    ("p/a.py a.py\np/a.py a.py\n", {"a.py": ""}, "listed twice"),
    ("/p/a.py a.py\n", {"a.py": ""}, "not a relative path"),
    ("p/../a.py a.py\n", {"a.py": ""}, "not a relative path"),
    ("p//a.py a.py\n", {"a.py": ""}, "not a relative path"),
    ("ordre: listed\np/a.py a.py\n", {"a.py": ""}, "unknown setting"),
    ("order: random\np/a.py a.py\n", {"a.py": ""}, "unknown setting"),
    ("p/a.py a.py b.py\n", {"a.py": ""}, "expected"),
    ("# nothing\n", {}, "lists no member"),
    ("p/a.py missing.py\n", {}, "missing.py"),
])
def test_manifest_faults_stop_the_build(tmp_path, manifest_text, files, message):
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    manifest = tmp_path / "package.txt"
    manifest.write_text(manifest_text)
    out = tmp_path / "out.tar.gz"
    result = subprocess.run([sys.executable, PACKER, manifest, out], capture_output=True,
                            text=True)
    assert result.returncode == 1
    assert message in result.stderr
    assert not out.exists()


def test_depfile_names_the_manifest_and_every_source(tmp_path):
    out, depfile = tmp_path / "p.tar.gz", tmp_path / "p.d"
    manifest = FIXTURE / "package.txt"
    subprocess.run([sys.executable, PACKER, manifest, out, "--depfile", depfile], check=True)
    target, _, inputs = depfile.read_text().partition(": ")
    assert target == str(out)
    expected = {manifest} | {FIXTURE / FIXTURE_SOURCES.get(m, m) for m in FIXTURE_MEMBERS}
    assert {pathlib.Path(p) for p in inputs.split()} == expected


def test_listed_inputs_are_those_of_the_depfile(tmp_path):
    # The build reads the list when it is configured and repacks when one of
    # these files changes; it must be the list the depfile gives.
    out, depfile = tmp_path / "p.tar.gz", tmp_path / "p.d"
    manifest = FIXTURE / "package.txt"
    listed = subprocess.run([sys.executable, PACKER, manifest, "--list-inputs"], check=True,
                            capture_output=True, text=True).stdout.splitlines()
    assert not out.exists()
    subprocess.run([sys.executable, PACKER, manifest, out, "--depfile", depfile], check=True)
    _, _, inputs = depfile.read_text().partition(": ")
    assert listed[0] == str(manifest.resolve())
    assert sorted(listed) == sorted(str(pathlib.Path(p).resolve()) for p in inputs.split())
    for arguments in ([manifest], [manifest, out, "--list-inputs"]):
        result = subprocess.run([sys.executable, PACKER, *arguments], capture_output=True, text=True)
        assert result.returncode == 2 and "give either OUT or --list-inputs" in result.stderr
