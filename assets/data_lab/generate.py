"""Produces the statistics script of each data lab version from the two
sources kept here: csv_statistics.py (labs v0 to v2, over the validated CSV
files) and publisher_data_statistics.py (labs v3 on, over the script
package). Each source holds one line "GENERATION = N"; a version's copy is
the source with N set to the version's generation, and a source that holds
the run scripts' frame import line gets the frame in its place, as the
frame's generator (scripting/frame/generate.py) puts it into run scripts.

    generate.py OUT_DIR   writes OUT_DIR/<version>/publisher_data_statistics.py
                          (OUT_DIR/publisher_data_statistics.py for v5 on)
    generate.py --list    prints those paths, one a line

The output depends on the sources and the frame alone: the same bytes on
every build.
"""

import importlib.util
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
FRAME_GENERATOR = HERE.parent / "scripting" / "frame" / "generate.py"
NAME = "publisher_data_statistics.py"
# Version folder ("" for the copy of the latest versions), source, generation.
COPIES = [
    ("v0", "csv_statistics.py", 0),
    ("v1", "csv_statistics.py", 1),
    ("v2", "csv_statistics.py", 2),
    ("v3", "publisher_data_statistics.py", 3),
    ("", "publisher_data_statistics.py", 5),
]
LINE = re.compile(r"^GENERATION = \d+$", re.MULTILINE)


class GenerateError(Exception):
    pass


def _frame_generator():
    # Loaded from its file: both generators are named generate.py.
    spec = importlib.util.spec_from_file_location("script_frame_generate", FRAME_GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def framed(source_text, source="source"):
    """The source with the frame in place of its frame import line; a
    source without that line as it is."""
    frame = _frame_generator()
    if frame.MARKER not in source_text.splitlines():
        return source_text
    try:
        return frame.render(frame.read_frame(), source_text, source)
    except frame.FrameError as error:
        raise GenerateError(str(error)) from None


def render(source_text, generation, source="source"):
    if len(LINE.findall(source_text)) != 1:
        raise GenerateError("{}: needs exactly one line 'GENERATION = N'".format(source))
    return LINE.sub("GENERATION = {}".format(generation), framed(source_text, source))


def output(folder):
    return "{}/{}".format(folder, NAME) if folder else NAME


def outputs():
    return [output(folder) for folder, _, _ in COPIES]


def main(argv):
    if argv == ["--list"]:
        print("\n".join(outputs()))
        return 0
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    out = pathlib.Path(argv[0])
    for folder, source, generation in COPIES:
        text = render((HERE / source).read_text(encoding="utf-8"), generation, source)
        target = out / output(folder)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except GenerateError as error:
        sys.stderr.write("generate.py: {}\n".format(error))
        sys.exit(1)
