"""Produces the validation runner scripts of several generations from one
template, so that the text they share is held once in the sources while each
room still ships a single self-contained script.

    generate.py OUT_DIR   writes OUT_DIR/<section>/run_validation.py for every
                          section of generations.ini
    generate.py --list    prints those paths relative to OUT_DIR, one a line

The template is run_validation.py.in. A line "#@ if SET" keeps the lines up
to its "#@ else" or "#@ end" only for the generations in SET, written as
names ("v4") and ranges ("v4-v7") separated by spaces; "#@ else" keeps the
following lines for the other generations. Blocks nest; a directive starts
at the beginning of its line. In a kept line, "@{name}" stands for the value
of that key in the produced file's section.

Every produced file serves the generations its section lists, so a block
that keeps a line for some of them but not for others is an error, and so
are an unknown field, a field that a section sets but its text never uses,
an unknown directive and an unbalanced block. The output depends on the
two input files alone: the same bytes on every build.
"""

import configparser
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
TEMPLATE = HERE / "run_validation.py.in"
GENERATIONS = HERE / "generations.ini"
FILE_NAME = "run_validation.py"

_GENERATION = re.compile(r"v(\d+)")
_RANGE = re.compile(r"v(\d+)-v(\d+)")
_SECTION = re.compile(r"[A-Za-z0-9_]+")
_FIELD = re.compile(r"@\{([A-Za-z_][A-Za-z0-9_]*)\}")


class TemplateError(Exception):
    pass


def read_sections(path=GENERATIONS):
    """{section: (generations, fields)} in the file's order."""
    # No [DEFAULT] section: every section states all of its values ("" can
    # name no section, since a header holds at least one character).
    parser = configparser.ConfigParser(interpolation=None, default_section="")
    parser.optionxform = str  # field names are case-sensitive, as in the template
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    sections = {}
    seen = {}
    for name in parser.sections():
        if not _SECTION.fullmatch(name):
            raise TemplateError("{}: section name [{}] is not a plain folder name".format(path, name))
        fields = dict(parser[name])
        generations = fields.pop("generations", "").split()
        if not generations:
            raise TemplateError("{}: [{}] names no generations".format(path, name))
        for generation in generations:
            if not _GENERATION.fullmatch(generation):
                raise TemplateError("{}: [{}] names {!r}, not a generation such as v4".format(
                    path, name, generation))
            if generation in seen:
                raise TemplateError("{}: {} is in both [{}] and [{}]".format(
                    path, generation, seen[generation], name))
            seen[generation] = name
        sections[name] = (generations, fields)
    if not sections:
        raise TemplateError("{}: no sections".format(path))
    return sections


def _lines(text):
    """The lines of text with their line breaks, so that joining them gives
    the text back byte for byte."""
    parts = text.split("\n")
    return [part + "\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])


def _selected(words, known, where):
    """The generations that the words of an "#@ if" name."""
    chosen = set()
    for word in words:
        bounds = _RANGE.fullmatch(word)
        if bounds:
            low, high = int(bounds.group(1)), int(bounds.group(2))
            if low >= high:
                raise TemplateError("{}: range {} does not run upwards".format(where, word))
            ends = {"v{}".format(low), "v{}".format(high)}
            if not ends <= known:
                raise TemplateError("{}: range {} ends at an unknown generation".format(where, word))
            chosen |= {g for g in known if low <= int(g[1:]) <= high}
        elif word in known:
            chosen.add(word)
        else:
            raise TemplateError("{}: {!r} is no known generation or range".format(where, word))
    return chosen


def render(template, name, generations, fields, known, source="template"):
    """The text of one produced file. `known` holds every generation of the
    configuration (a condition may name any of them)."""
    mine = set(generations)
    out = []
    used = set()
    blocks = []  # per open block: [keeps its "if" part, in the "else" part, line number]

    def field(match):
        key = match.group(1)
        if key not in fields:
            raise TemplateError("{}:{}: [{}] has no value for @{{{}}}".format(
                source, number, name, key))
        used.add(key)
        return fields[key]

    for number, line in enumerate(_lines(template), 1):
        if line.startswith("#@"):
            where = "{}:{}".format(source, number)
            words = line[2:].split()
            if len(words) > 1 and words[0] == "if":
                chosen = _selected(words[1:], known, where) & mine
                if chosen and chosen != mine:
                    raise TemplateError("{}: the condition keeps the lines for {} but not for {}, "
                                        "which share [{}]".format(
                                            where, " ".join(sorted(chosen)),
                                            " ".join(sorted(mine - chosen)), name))
                blocks.append([bool(chosen), False, number])
            elif words == ["else"]:
                if not blocks or blocks[-1][1]:
                    raise TemplateError("{}: \"#@ else\" without an open \"#@ if\"".format(where))
                blocks[-1][1] = True
            elif words == ["end"]:
                if not blocks:
                    raise TemplateError("{}: \"#@ end\" without an open \"#@ if\"".format(where))
                blocks.pop()
            else:
                raise TemplateError("{}: unknown directive {!r}".format(where, line.rstrip("\n")))
            continue
        if line.lstrip().startswith("#@"):
            raise TemplateError("{}:{}: a directive starts at the beginning of its line".format(
                source, number))
        if all(keeps != in_else for keeps, in_else, _ in blocks):
            out.append(_FIELD.sub(field, line))
    if blocks:
        raise TemplateError("{}:{}: \"#@ if\" is never closed".format(source, blocks[-1][2]))
    unused = sorted(set(fields) - used)
    if unused:
        raise TemplateError("{}: [{}] sets {} but its text does not use {}".format(
            source, name, ", ".join(unused), "it" if len(unused) == 1 else "them"))
    return "".join(out)


def produce_all(template_path=TEMPLATE, generations_path=GENERATIONS):
    """{section: (generations, text)} for every produced file."""
    sections = read_sections(generations_path)
    template = pathlib.Path(template_path).read_bytes().decode("utf-8")
    known = {g for generations, _ in sections.values() for g in generations}
    return {name: (generations,
                   render(template, name, generations, fields, known, str(template_path)))
            for name, (generations, fields) in sections.items()}


def write(out_dir, template_path=TEMPLATE, generations_path=GENERATIONS):
    """Writes every produced file under out_dir; returns {generation: path}."""
    paths = {}
    for name, (generations, text) in produce_all(template_path, generations_path).items():
        path = pathlib.Path(out_dir) / name / FILE_NAME
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode("utf-8"))
        for generation in generations:
            paths[generation] = path
    return paths


def main(argv):
    if len(argv) != 1 or (argv[0].startswith("-") and argv[0] != "--list"):
        sys.stderr.write("usage: generate.py OUT_DIR | generate.py --list\n")
        return 2
    try:
        if argv[0] == "--list":
            names = read_sections()
            sys.stdout.write("".join("{}/{}\n".format(name, FILE_NAME) for name in names))
        else:
            write(argv[0])
    except (TemplateError, configparser.Error) as error:
        sys.stderr.write("generate.py: {}\n".format(error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
