"""Packs a script package into a gzip-compressed tar archive whose bytes depend
only on the packing manifest and the files it lists.

Rooms carry the archive's bytes and are compared byte for byte, so nothing of
the machine or the moment of the build may reach it: every member is a regular
file with mode 0644, owner "root" (uid 0), group "wheel" (gid 0) and
modification time 0; there are no directory members; members are in byte
order of their paths unless the manifest keeps its own order.

Format: POSIX ustar headers ("ustar" NUL, version "00"). A path that ustar
cannot hold (longer than its 100 + 155 byte name and prefix fields allow, or
not ASCII) gets a pax extended header with its "path" record, for that member
only. The tar ends with the two zero blocks, without padding to a record size.
The gzip stream is one member: no file name, modification time 0, operating
system byte 255 ("unknown"), deflate at level 9 (extra flags 2).

Manifest, one entry per line; blank lines and lines starting with "#" are
skipped:
    version: TEXT      replaces @PACKAGE_VERSION@ in the members (optional)
    order: listed      keep the members in the order listed (default: sorted)
    ARCHIVE [SOURCE]   a member: its path in the archive, and the file it is
                       read from, relative to the manifest's folder (default:
                       the archive path itself)
A version given but written into no member, or a placeholder without a
version, is an error: the version string of a package is never dropped
silently.

Usage: pack_archive.py MANIFEST OUT [--depfile DEPFILE]
       pack_archive.py MANIFEST --list-inputs
The second form prints the files an archive is packed from (the manifest,
then each source), one per line, and packs nothing.
"""

from __future__ import annotations

import argparse
import dataclasses
import pathlib
import sys
import zlib

BLOCK = 512
VERSION_PLACEHOLDER = b"@PACKAGE_VERSION@"
FILE_MODE = 0o644
OWNER = "root"
GROUP = "wheel"
COMPRESS_LEVEL = 9
GZIP_EXTRA_FLAGS = 2  # "maximum compression", as level 9 is
GZIP_OS_UNKNOWN = 255


class PackError(Exception):
    pass


@dataclasses.dataclass
class Manifest:
    path: pathlib.Path
    version: str | None = None
    keep_order: bool = False
    members: list = dataclasses.field(default_factory=list)  # (archive path, source path)

    @property
    def sources(self) -> list:
        return [source for _, source in self.members]


def check_archive_path(path: str) -> None:
    parts = path.split("/")
    if path.startswith("/") or "\\" in path or any(p in ("", ".", "..") for p in parts):
        raise PackError(f"{path!r} is not a relative path of plain folder and file names")


def read_manifest(path) -> Manifest:
    path = pathlib.Path(path)
    manifest = Manifest(path)
    seen = set()
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{number}"
        head, sep, rest = line.partition(":")
        if sep and " " not in head:
            value = rest.strip()
            if head == "version" and value:
                manifest.version = value
            elif head == "order" and value in ("sorted", "listed"):
                manifest.keep_order = value == "listed"
            else:
                raise PackError(f"{where}: unknown setting {line!r}")
            continue
        fields = line.split()
        if len(fields) > 2:
            raise PackError(f"{where}: expected \"ARCHIVE [SOURCE]\", got {line!r}")
        archive = fields[0]
        try:
            check_archive_path(archive)
        except PackError as error:
            raise PackError(f"{where}: {error}") from None
        if archive in seen:
            raise PackError(f"{where}: {archive!r} is listed twice")
        seen.add(archive)
        manifest.members.append((archive, path.parent / fields[-1]))
    if not manifest.members:
        raise PackError(f"{path}: lists no member")
    return manifest


def octal(value: int, width: int) -> bytes:
    """A numeric header field: zero-padded octal digits and a NUL."""
    digits = b"%0*o" % (width - 1, value)
    if len(digits) != width - 1:
        raise PackError(f"{value} does not fit a tar header field of {width} bytes")
    return digits + b"\0"


def text_field(value: bytes, width: int) -> bytes:
    return value.ljust(width, b"\0")


def split_ustar_path(path: str):
    """(prefix, name) as ustar holds the path, or None when it cannot."""
    if not path.isascii():
        return None
    raw = path.encode("ascii")
    if len(raw) <= 100:
        return b"", raw
    # The prefix ends before a "/" that the reader puts back between the two.
    for cut in range(min(len(raw) - 2, 155), 0, -1):
        if raw[cut:cut + 1] == b"/" and len(raw) - cut - 1 <= 100:
            return raw[:cut], raw[cut + 1:]
    return None


def header(name: bytes, prefix: bytes, size: int, typeflag: bytes) -> bytes:
    fields = [
        text_field(name, 100),
        octal(FILE_MODE, 8),
        octal(0, 8),  # uid
        octal(0, 8),  # gid
        octal(size, 12),
        octal(0, 12),  # mtime
        b" " * 8,  # the checksum counts its own field as spaces
        typeflag,
        text_field(b"", 100),  # link name
        b"ustar\0", b"00",
        text_field(OWNER.encode("ascii"), 32),
        text_field(GROUP.encode("ascii"), 32),
        octal(0, 8),  # device major
        octal(0, 8),  # device minor
        text_field(prefix, 155),
    ]
    block = b"".join(fields).ljust(BLOCK, b"\0")
    checksum = b"%06o\0 " % sum(block)
    return block[:148] + checksum + block[156:]


def padded(data: bytes) -> bytes:
    return data + b"\0" * (-len(data) % BLOCK)


def pax_record(keyword: str, value: str) -> bytes:
    """"LENGTH keyword=value\\n", where LENGTH counts the whole record."""
    body = f" {keyword}={value}\n".encode("utf-8")
    length = len(body)
    while len(str(length).encode("ascii")) + len(body) != length:
        length = len(str(length).encode("ascii")) + len(body)
    return str(length).encode("ascii") + body


def member_blocks(path: str, data: bytes) -> bytes:
    split = split_ustar_path(path)
    out = b""
    if split is None:
        records = pax_record("path", path)
        out += header(b"././@PaxHeader", b"", len(records), b"x") + padded(records)
        # Readers that skip pax headers still see a name of the right folder.
        fallback = path.encode("ascii", "replace")[-100:]
        split = (b"", fallback)
    prefix, name = split
    return out + header(name, prefix, len(data), b"0") + padded(data)


def tar_bytes(members) -> bytes:
    """The tar of (path, bytes) members, in the order given."""
    return b"".join(member_blocks(path, data) for path, data in members) + b"\0" * (2 * BLOCK)


def gzip_bytes(data: bytes) -> bytes:
    # Written by hand rather than with the gzip module, whose header bytes (file
    # name, modification time, operating system) differ between its versions.
    head = b"\x1f\x8b\x08\x00" + b"\0\0\0\0" + bytes([GZIP_EXTRA_FLAGS, GZIP_OS_UNKNOWN])
    compressor = zlib.compressobj(COMPRESS_LEVEL, zlib.DEFLATED, -15, zlib.DEF_MEM_LEVEL,
                                  zlib.Z_DEFAULT_STRATEGY)
    body = compressor.compress(data) + compressor.flush()
    tail = zlib.crc32(data).to_bytes(4, "little") + (len(data) & 0xFFFFFFFF).to_bytes(4, "little")
    return head + body + tail


def member_contents(manifest: Manifest) -> list:
    """(archive path, bytes) of every member in archive order, the version
    written in."""
    members = []
    placeholders = 0
    for archive, source in manifest.members:
        data = source.read_bytes()
        if VERSION_PLACEHOLDER in data:
            if manifest.version is None:
                raise PackError(f"{source} holds {VERSION_PLACEHOLDER.decode()}, but "
                                f"{manifest.path} gives no version")
            placeholders += 1
            data = data.replace(VERSION_PLACEHOLDER, manifest.version.encode("utf-8"))
        members.append((archive, data))
    if manifest.version is not None and not placeholders:
        raise PackError(f"{manifest.path} gives version {manifest.version!r}, but no member "
                        f"holds {VERSION_PLACEHOLDER.decode()}")
    if not manifest.keep_order:
        members.sort(key=lambda member: member[0].encode("utf-8"))
    return members


def pack(manifest_path) -> bytes:
    return gzip_bytes(tar_bytes(member_contents(read_manifest(manifest_path))))


def depfile_text(out: str, inputs) -> str:
    def escape(path):
        return str(path).replace("\\", "/").replace(" ", "\\ ").replace("#", "\\#")
    return f"{escape(out)}: " + " ".join(escape(p) for p in inputs) + "\n"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("manifest")
    parser.add_argument("out", nargs="?")
    parser.add_argument("--depfile", help="write the files the archive was packed from here")
    parser.add_argument("--list-inputs", action="store_true",
                        help="print the files the archive is packed from, and pack nothing")
    args = parser.parse_args(argv)
    if (args.out is None) != args.list_inputs:
        parser.error("give either OUT or --list-inputs")
    try:
        manifest = read_manifest(args.manifest)
        if args.list_inputs:
            for path in [args.manifest, *manifest.sources]:
                print(pathlib.Path(path).resolve())
            return 0
        data = gzip_bytes(tar_bytes(member_contents(manifest)))
    except (PackError, OSError) as error:
        print(f"pack_archive.py: {error}", file=sys.stderr)
        return 1
    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(data)
    if args.depfile:
        pathlib.Path(args.depfile).write_text(
            depfile_text(args.out, [args.manifest, *manifest.sources]), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
