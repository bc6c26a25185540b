"""Produces the run scripts that unpack the script package before their own
work: the bootstrap that does so is held once, in bootstrap.py.in, and each
script's own text keeps a line "#@ frame" where the bootstrap goes.

    generate.py OUT_DIR   writes OUT_DIR/<path> for every path of scripts.txt
    generate.py --list    prints those paths, one a line

scripts.txt names the scripts relative to assets/, one a line; blank lines
and lines starting with "#" are skipped. A script must hold the frame line
exactly once and no other line starting with "#@"; a path listed twice, one
that leaves assets/ and a frame without a final line break are errors too.
The output depends on the input files alone: the same bytes on every build.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
ASSETS = HERE.parent.parent
FRAME = HERE / "bootstrap.py.in"
SCRIPTS = HERE / "scripts.txt"
MARKER = "#@ frame"


class FrameError(Exception):
    pass


def read_list(path=SCRIPTS):
    """The listed paths, in the file's order."""
    paths = []
    for number, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        where = "{}:{}".format(path, number)
        parts = pathlib.PurePosixPath(line).parts
        if line.startswith("/") or ".." in parts or "\\" in line:
            raise FrameError("{}: {!r} is not a path inside assets/".format(where, line))
        if line in paths:
            raise FrameError("{}: {} is listed twice".format(where, line))
        paths.append(line)
    if not paths:
        raise FrameError("{}: no scripts".format(path))
    return paths


def render(frame, body, source="script"):
    """The script: the body with its frame line replaced by the frame."""
    if not frame.endswith("\n"):
        raise FrameError("the frame does not end with a line break")
    out = []
    framed = 0
    for number, line in enumerate(body.splitlines(keepends=True), 1):
        if line.startswith("#@"):
            if line.rstrip("\r\n") != MARKER:
                raise FrameError("{}:{}: unknown directive {!r}".format(
                    source, number, line.rstrip("\r\n")))
            framed += 1
            if framed > 1:
                raise FrameError("{}:{}: a second \"{}\" line".format(source, number, MARKER))
            out.append(frame)
        else:
            out.append(line)
    if not framed:
        raise FrameError("{}: no \"{}\" line".format(source, MARKER))
    return "".join(out)


def produce_all(assets=ASSETS, frame_path=FRAME, list_path=SCRIPTS):
    """{path: text} for every listed script, in the list's order."""
    frame = pathlib.Path(frame_path).read_bytes().decode("utf-8")
    produced = {}
    for rel in read_list(list_path):
        source = pathlib.Path(assets) / rel
        try:
            body = source.read_bytes().decode("utf-8")
        except OSError as error:
            raise FrameError("{}: {}".format(source, error.strerror or error)) from None
        produced[rel] = render(frame, body, str(source))
    return produced


def write(out_dir, assets=ASSETS, frame_path=FRAME, list_path=SCRIPTS):
    """Writes every produced script under out_dir; returns {path: file}."""
    files = {}
    for rel, text in produce_all(assets, frame_path, list_path).items():
        target = pathlib.Path(out_dir) / rel
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(text.encode("utf-8"))
        files[rel] = target
    return files


def main(argv):
    if len(argv) != 1 or (argv[0].startswith("-") and argv[0] != "--list"):
        sys.stderr.write("usage: generate.py OUT_DIR | generate.py --list\n")
        return 2
    try:
        if argv[0] == "--list":
            sys.stdout.write("".join(rel + "\n" for rel in read_list()))
        else:
            write(argv[0])
    except (FrameError, UnicodeDecodeError) as error:
        sys.stderr.write("generate.py: {}\n".format(error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
