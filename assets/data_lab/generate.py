"""Produces the statistics script of each data lab version from the two
sources kept here: csv_statistics.py (labs v0 to v2, over the validated CSV
files) and publisher_data_statistics.py (labs v3 on, over the script
package). Each source holds one line "GENERATION = N"; a version's copy is
the source with N set to the version's generation.

    generate.py OUT_DIR   writes OUT_DIR/<version>/publisher_data_statistics.py
    generate.py --list    prints those paths, one a line

The output depends on the sources alone: the same bytes on every build.
"""

import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
NAME = "publisher_data_statistics.py"
# Version folder, source, generation.
COPIES = [
    ("v0", "csv_statistics.py", 0),
    ("v1", "csv_statistics.py", 1),
    ("v2", "csv_statistics.py", 2),
    ("v3", "publisher_data_statistics.py", 3),
]
LINE = re.compile(r"^GENERATION = \d+$", re.MULTILINE)


class GenerateError(Exception):
    pass


def render(source_text, generation, source="source"):
    if len(LINE.findall(source_text)) != 1:
        raise GenerateError("{}: needs exactly one line 'GENERATION = N'".format(source))
    return LINE.sub("GENERATION = {}".format(generation), source_text)


def outputs():
    return ["{}/{}".format(folder, NAME) for folder, _, _ in COPIES]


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
        target = out / folder / NAME
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except GenerateError as error:
        sys.stderr.write("generate.py: {}\n".format(error))
        sys.exit(1)
