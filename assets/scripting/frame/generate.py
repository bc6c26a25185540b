"""Produces the shipped scripts whose text is held in more than one place
only once:

- the run scripts that unpack the script package before their own work: the
  bootstrap that does so is held once, in bootstrap.py.in, and takes the
  place of the script's line MARKER, a real import of the names the
  bootstrap defines (script_frame.pyi describes them), so that each source
  is valid Python that linters and type checkers read as it stands;
- scripts that share a part with another script: a line "#@ include PATH"
  (PATH relative to assets/) takes the included file's text; so does an
  import line that ends in "  #@ include PATH", which lets a Python script
  import the names of the shared part in its source and lint as it stands.

    generate.py OUT_DIR   writes OUT_DIR/<path> for every path of scripts.txt
    generate.py --list    prints those paths, one a line

scripts.txt names the scripts relative to assets/, one a line; blank lines
and lines starting with "#" are skipped. A script holds the frame line at
most once, includes or the frame line at least once, and no other line
starting with "#@"; a path listed twice, one that leaves assets/ and a frame
or included file without a final line break are errors too (an included
file is an input of the build: cmake/generated.cmake names it). The output
depends on the input files alone: the same bytes on every build.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
ASSETS = HERE.parent.parent
FRAME = HERE / "bootstrap.py.in"
SCRIPTS = HERE / "scripts.txt"
MARKER = "from script_frame import ROOT, catch_safe_error  # the build puts the frame here"
INCLUDE = "#@ include "
IMPORT_INCLUDE = "  " + INCLUDE


class FrameError(Exception):
    pass


def _inside_assets(line):
    parts = pathlib.PurePosixPath(line).parts
    return not (line.startswith("/") or ".." in parts or "\\" in line)


def read_list(path=SCRIPTS):
    """The listed paths, in the file's order."""
    paths = []
    for number, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        where = "{}:{}".format(path, number)
        if not _inside_assets(line):
            raise FrameError("{}: {!r} is not a path inside assets/".format(where, line))
        if line in paths:
            raise FrameError("{}: {} is listed twice".format(where, line))
        paths.append(line)
    if not paths:
        raise FrameError("{}: no scripts".format(path))
    return paths


def _included_path(text):
    """The path a line includes: "#@ include PATH", or an import line that
    ends in "  #@ include PATH"; None for any other line."""
    if text.startswith(INCLUDE):
        return text[len(INCLUDE):]
    if IMPORT_INCLUDE in text and text.startswith(("from ", "import ")):
        return text.split(IMPORT_INCLUDE, 1)[1]
    return None


def render(frame, body, source="script", include=None):
    """The script: the body with its frame line replaced by the frame and
    each include line by the text that `include(path)` gives."""
    if not frame.endswith("\n"):
        raise FrameError("the frame does not end with a line break")
    out = []
    framed = included = 0
    for number, line in enumerate(body.splitlines(keepends=True), 1):
        text = line.rstrip("\r\n")
        where = "{}:{}".format(source, number)
        if text == MARKER:
            framed += 1
            if framed > 1:
                raise FrameError("{}: a second frame line".format(where))
            out.append(frame)
        elif _included_path(text) is not None and include is not None:
            included += 1
            out.append(include(_included_path(text), where))
        elif line.startswith("#@"):
            raise FrameError("{}: unknown directive {!r}".format(where, text))
        else:
            out.append(line)
    if not framed and not included:
        raise FrameError("{}: no frame line and no include".format(source))
    return "".join(out)


def _includer(assets, used):
    def include(rel, where):
        if not _inside_assets(rel):
            raise FrameError("{}: {!r} is not a path inside assets/".format(where, rel))
        try:
            text = (pathlib.Path(assets) / rel).read_bytes().decode("utf-8")
        except OSError as error:
            raise FrameError("{}: {}: {}".format(where, rel, error.strerror or error)) from None
        if not text.endswith("\n"):
            raise FrameError("{}: {} does not end with a line break".format(where, rel))
        used.add(rel)
        return text
    return include


def read_frame(frame_path=FRAME):
    """The frame with its own include lines replaced (by files of the
    assets folder the frame is in): the reading of the scripts' root is
    held once, in script_root.py, for framed scripts and others alike."""
    frame_path = pathlib.Path(frame_path).resolve()
    text = frame_path.read_bytes().decode("utf-8")
    if not text.endswith("\n"):
        raise FrameError("the frame does not end with a line break")
    include = _includer(frame_path.parents[2], set())
    out = []
    for number, line in enumerate(text.splitlines(keepends=True), 1):
        rel = _included_path(line.rstrip("\r\n"))
        out.append(line if rel is None else include(rel, "{}:{}".format(frame_path, number)))
    return "".join(out)


def produce_all(assets=ASSETS, frame_path=FRAME, list_path=SCRIPTS):
    """{path: text} for every listed script, in the list's order."""
    frame = read_frame(frame_path)
    produced = {}
    include = _includer(assets, set())
    for rel in read_list(list_path):
        source = pathlib.Path(assets) / rel
        try:
            body = source.read_bytes().decode("utf-8")
        except OSError as error:
            raise FrameError("{}: {}".format(source, error.strerror or error)) from None
        produced[rel] = render(frame, body, str(source), include)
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
