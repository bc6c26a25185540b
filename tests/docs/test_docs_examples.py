"""The documentation's examples run, so they cannot drift from the module.

Every fenced block tagged exactly `python` in a Markdown file under docs/ is
run. The blocks of one file run in order in one namespace, so a later block
may use what an earlier one defined; a file starts with a fresh namespace. A
block whose first line starts with `>>>` is a doctest (its printed output and
exception texts are compared, `...` stands for any text); any other block is
run as a script and checks its results with `assert`. Blocks tagged otherwise
(`text`, `json`, `sh`) are shown to the reader and never run.

A failure names the Markdown file and the line of the failing example."""

import doctest
import io
import pathlib
import re
import subprocess
import sys
import traceback

import pytest

import _tzr_py

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"
FENCE = re.compile(r"^(?P<indent>[ \t]*)(?P<fence>`{3,})(?P<info>[^`]*)$")


def label(path):
    """A path as the failure reports name it: relative to the repository when inside it."""
    try:
        return str(path.relative_to(ROOT))
    except ValueError:
        return str(path)


def python_blocks(path):
    """The python blocks of a Markdown file: (first code line, 1-based; source)."""
    blocks = []
    lines = path.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        i += 1
        if not opening:
            continue
        indent, fence, info = opening["indent"], opening["fence"], opening["info"].strip()
        start, body = i + 1, []
        while i < len(lines):
            closing = FENCE.match(lines[i])
            if closing and closing["fence"].startswith(fence) and not closing["info"].strip():
                break
            line = lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        else:
            raise AssertionError(f"{label(path)}:{start - 1}: code block is never closed")
        i += 1
        if info == "python":
            blocks.append((start, "\n".join(body) + "\n"))
    return blocks


def run_block(path, line, source, namespace):
    """Runs one block; returns None, or a failure report naming file and line."""
    where = f"{label(path)}:{line}"
    if source.lstrip().startswith(">>>"):
        test = doctest.DocTestParser().get_doctest(source, namespace, where, str(path), line - 1)
        out = io.StringIO()
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        result = runner.run(test, out=out.write, clear_globs=False)
        return f"{where}: doctest failed\n{out.getvalue()}" if result.failed else None
    # Pad with blank lines so that tracebacks give the line in the Markdown file.
    code = compile("\n" * (line - 1) + source, str(path), "exec")
    try:
        exec(code, namespace)
    except Exception:
        return f"{where}: example failed\n{traceback.format_exc()}"
    return None


DOC_FILES = sorted(DOCS.rglob("*.md"))


@pytest.mark.parametrize("path", DOC_FILES, ids=[str(p.relative_to(DOCS)) for p in DOC_FILES])
def test_examples_of_document(path, monkeypatch):
    # The examples name their files from the repository's root, as a reader runs them.
    monkeypatch.chdir(ROOT)
    # An example may put a source folder of the repository on sys.path (the
    # media script package, say) and import from it; that is undone after the
    # document, so that later tests import the copies they set up themselves.
    monkeypatch.setattr(sys, "path", list(sys.path))
    imported_before = set(sys.modules)
    namespace = {"__name__": "__docs__"}
    try:
        for line, source in python_blocks(path):
            failure = run_block(path, line, source, namespace)
            if failure:
                pytest.fail(failure, pytrace=False)
    finally:
        for name in set(sys.modules) - imported_before:
            if is_repository_source(getattr(sys.modules[name], "__file__", None)):
                del sys.modules[name]


def is_repository_source(file):
    """Whether a module was loaded from the repository's assets/ or tests/."""
    if not file:
        return False
    path = pathlib.Path(file).resolve()
    return any(path.is_relative_to(ROOT / folder) for folder in ("assets", "tests"))


# --- The reference tables, checked against the module ----------------------

BINDINGS = ROOT / "src" / "tzr" / "bindings"
CELL_SEPARATOR = re.compile(r"(?<!\\)\|")


def table_first_cells(markdown, header):
    """The first cell of each row of the table whose header row starts with
    `| header |`; the rows follow the header and its separator row."""
    lines = markdown.splitlines()
    starts = [i for i, line in enumerate(lines) if re.match(rf"\|\s*{re.escape(header)}\s*\|", line)]
    assert len(starts) == 1, f"expected one table headed {header!r}, found {len(starts)}"
    cells = []
    for line in lines[starts[0] + 2:]:
        if not line.startswith("|"):
            break
        cells.append(CELL_SEPARATOR.split(line)[1])
    return cells


def glance_table_names(reference):
    """The names that the "At a glance" table of reference.md lists: each
    code span of a first cell, up to its opening parenthesis."""
    names = set()
    for cell in table_first_cells(reference, "Function or class"):
        names.update(re.findall(r"`(\w+)[`(]", cell))
    return names


def documented_prefixes(errors):
    """The message prefixes that the prefix table of errors.md lists: every
    code span of a first cell, as written (trailing space included)."""
    prefixes = set()
    for cell in table_first_cells(errors, "Prefix"):
        prefixes.update(re.findall(r"`([^`]+)`", cell))
    return prefixes


# A failing step of an exported function is wrapped in a Prefix: its OSError
# message is the prefix, then the step's error (entry.hpp).
PREFIX_DEFINITION = re.compile(
    r'\bconstexpr\s+Prefix<[^{;]*>\s+\w+\s*\{\s*"((?:[^"\\]|\\.)*)"\s*\}')


def raised_prefixes():
    """Every OSError prefix the bindings define, read from their sources."""
    prefixes = set()
    for source in sorted(BINDINGS.rglob("*.[ch]pp")):
        text = source.read_text(encoding="utf-8")
        found = PREFIX_DEFINITION.findall(text)
        # A definition written in a shape the pattern does not read must not
        # drop out of the check unseen.
        assert len(found) == len(re.findall(r"\bconstexpr\s+Prefix<", text)), (
            f"{label(source)}: a Prefix definition the pattern does not read")
        prefixes.update(found)
    return prefixes


def test_glance_table_lists_every_exported_name():
    listed = glance_table_names((DOCS / "reference.md").read_text(encoding="utf-8"))
    exported = set(_tzr_py.__all__)
    assert sorted(exported - listed) == [], "exported but missing from the At a glance table"
    assert sorted(listed - exported) == [], "in the At a glance table but not exported"


def test_errors_page_lists_every_prefix_the_module_raises():
    prefixes = raised_prefixes()
    assert "Failed to decode input: " in prefixes and "Failed to convert audience" in prefixes
    documented = documented_prefixes((DOCS / "errors.md").read_text(encoding="utf-8"))
    assert sorted(prefixes - documented) == [], "raised but missing from errors.md's prefix table"
    assert sorted(documented - prefixes) == [], "in errors.md's prefix table but never raised"


@pytest.mark.parametrize("page, reader, row_text, lost", [
    ("reference.md", glance_table_names, "| `get_audience_dependencies(", "get_audience_dependencies"),
    ("errors.md", documented_prefixes, "| `Failed to convert audience` |", "Failed to convert audience"),
])
def test_table_checks_notice_a_removed_row(page, reader, row_text, lost):
    # The checks above read the real pages; without one row, its entry is gone.
    text = (DOCS / page).read_text(encoding="utf-8")
    rows = [line for line in text.splitlines() if line.startswith(row_text)]
    assert len(rows) == 1
    assert lost in reader(text)
    assert lost not in reader(text.replace(rows[0] + "\n", ""))


def test_prefix_scan_reads_every_definition_shape():
    text = ('constexpr Prefix<failure::Compile> a{"A: "};\n'
            'inline constexpr Prefix<failure::Alone<failure::JsonRead>> b{"B"};\n'
            'constexpr Prefix<Query> c{\n    "C \\"quoted\\": "};\n')
    assert PREFIX_DEFINITION.findall(text) == ["A: ", "B", 'C \\"quoted\\": ']


def test_harness_reports_the_failing_line(tmp_path):
    doc = tmp_path / "page.md"
    doc.write_text("Intro\n\n```python\nx = 1\n```\n\n```text\nnot run\n```\n\n"
                   "```python\nassert x == 1\nassert x == 2\n```\n\n```python\n>>> x + 1\n3\n```\n"
                   "\n- In a list:\n\n  ```python\n  assert x == 1\n  ```\n")
    blocks = python_blocks(doc)
    assert [line for line, _ in blocks] == [4, 12, 17, 24]
    namespace = {}
    assert run_block(doc, *blocks[0], namespace) is None
    failure = run_block(doc, *blocks[1], namespace)
    assert failure.startswith(f"{doc}:12: example failed")
    assert f'File "{doc}", line 13' in failure
    failure = run_block(doc, *blocks[2], namespace)
    assert failure.startswith(f"{doc}:17: doctest failed")
    assert f'File "{doc}", line 17' in failure and "Expected:\n    3\nGot:\n    2" in failure
    assert run_block(doc, *blocks[3], namespace) is None
    doc.write_text("```python\nx = 1\n")
    with pytest.raises(AssertionError, match="page.md:1: code block is never closed"):
        python_blocks(doc)


def test_compile_room_example_runs():
    result = subprocess.run([sys.executable, str(ROOT / "examples" / "compile_room.py")],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    # The example compiles a static room and an interactive one with two
    # commits, verifies both, and upgrades the static room to v13, which
    # compiles.
    assert re.search(r"static room: DataRoom of \d+ bytes, 0 commits", out)
    assert re.search(r"interactive room: DataRoom of \d+ bytes, 2 commits", out)
    assert out.count("verified") >= 2
    assert re.search(r"^upgraded to v13: DataRoom of \d+ bytes$", out, re.MULTILINE)
    assert "not available" not in out and "not built" not in out
    assert "data lab node id" in out and "'matching'" in out and "'dataset_users'" in out
