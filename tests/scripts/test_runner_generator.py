"""The generator that produces the validation runners of generations 0 to 7
from one template at build time (assets/validation/runner/generate.py)."""

import hashlib
import subprocess
import sys

import pytest

from validation_fixtures import RUNNER_GENERATOR, load_generator, produced_runners

GENERATOR = load_generator()

# Compiled rooms carry these bytes, so any change to them changes every room
# that ships the runner: it has to be made on purpose, here as well.
SHIPPED_SHA256 = {
    "v0": "3332e4158c7957ecf1239f69012851efbe4f7cc8144d6fcd5ee1763ee84116c7",
    "v1": "be31d1eb9b2863a9195abbd0e8c0cd10f139a40b214d201aa545b23ecfa6b28f",
    "v2": "c22a584fbe688a767c40e64a587c1b4fd3069119fe719d59a1f2def3f64797bf",
    "v3": "c22a584fbe688a767c40e64a587c1b4fd3069119fe719d59a1f2def3f64797bf",
    "v4": "3373922f768b30b5b25aa81b47116ca3be024ad344c1cdc650d60c3a1ab9b5bf",
    "v5": "acdcc6f46d8cec06388bd385d43775a98356c400590dd0d152676366d8d21e19",
    "v6": "6c36dcaad4e5ce554d5fbda7338e85a661e4716c10bc9475450be45bff9d3e00",
    "v7": "6c36dcaad4e5ce554d5fbda7338e85a661e4716c10bc9475450be45bff9d3e00",
}


def test_produced_runners_keep_the_shipped_bytes():
    paths = produced_runners()[1]
    assert {g: hashlib.sha256(p.read_bytes()).hexdigest() for g, p in paths.items()} == SHIPPED_SHA256
    # generations with one text share one produced file
    assert paths["v2"] == paths["v3"] and paths["v6"] == paths["v7"]
    assert len(set(paths.values())) == 6


def test_command_line_writes_what_it_lists(tmp_path):
    """The two calls the build makes: the list at configure time, the files
    at build time."""
    listed = subprocess.run([sys.executable, RUNNER_GENERATOR, "--list"], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    subprocess.run([sys.executable, RUNNER_GENERATOR, tmp_path / "out"], check=True)
    written = sorted(str(p.relative_to(tmp_path / "out")) for p in (tmp_path / "out").rglob("*")
                     if p.is_file())
    assert sorted(listed) == written
    for generation, path in produced_runners()[1].items():
        produced = tmp_path / "out" / path.parent.name / path.name
        assert produced.read_bytes() == path.read_bytes(), generation


GENERATIONS = """\
# comment
[one]
generations = v1
word = first

[two_to_three]
generations = v2 v3
word = second

[four]
generations = v4
"""

TEMPLATE = (
    "start $HOME {kept} @{ not a field }\n"
    "#@ if v1-v3\n"
    "word=@{word}\n"
    "#@ if v1\n"
    "only one\r\n"
    "#@ else\n"
    "two or three\n"
    "#@ end\n"
    "#@ else\n"
    "four\n"
    "#@ end\n"
    "no line break at the end")


def produce(tmp_path, template=TEMPLATE, generations=GENERATIONS):
    (tmp_path / "t.in").write_bytes(template.encode("utf-8"))
    (tmp_path / "g.ini").write_text(generations, encoding="utf-8")
    produced = GENERATOR.produce_all(tmp_path / "t.in", tmp_path / "g.ini")
    return {name: text for name, (_, text) in produced.items()}


def test_blocks_nest_and_fields_fill_in(tmp_path):
    first = "start $HOME {kept} @{ not a field }\n"
    last = "no line break at the end"
    assert produce(tmp_path) == {
        "one": first + "word=first\nonly one\r\n" + last,
        "two_to_three": first + "word=second\ntwo or three\n" + last,
        "four": first + "four\n" + last,
    }


FIELDLESS = "[one]\ngenerations = v1\n[two_to_three]\ngenerations = v2 v3\n[four]\ngenerations = v4\n"


@pytest.mark.parametrize("template, generations, message", [
    ("#@ if v2\nx\n#@ end\n", FIELDLESS,
     "keeps the lines for v2 but not for v3, which share [two_to_three]"),
    ("#@ if v1 v9\n#@ end\n", FIELDLESS, "'v9' is no known generation or range"),
    ("#@ if v3-v1\n#@ end\n", FIELDLESS, "range v3-v1 does not run upwards"),
    ("#@ if v0-v4\n#@ end\n", FIELDLESS, "range v0-v4 ends at an unknown generation"),
    ("#@ if\n#@ end\n", FIELDLESS, "unknown directive '#@ if'"),
    ("#@ elif v1\n", FIELDLESS, "unknown directive '#@ elif v1'"),
    ("x\n    #@ if v1\n", FIELDLESS, ":2: a directive starts at the beginning of its line"),
    ("x\n#@ else\n", FIELDLESS, ':2: "#@ else" without an open "#@ if"'),
    ("#@ if v1\n#@ else\n#@ else\n#@ end\n", FIELDLESS, ':3: "#@ else" without an open'),
    ("#@ if v4\n#@ end\n#@ end\n", FIELDLESS, ':3: "#@ end" without an open "#@ if"'),
    ("#@ if v4\n#@ if v1\n#@ end\n", FIELDLESS, ':1: "#@ if" is never closed'),
    ("@{word} @{other}\n", GENERATIONS, ":1: [one] has no value for @{other}"),
    ("#@ if v4\nx\n#@ end\n", GENERATIONS, "[one] sets word but its text does not use it"),
    ("", "[a]\ngenerations = v1\n[b]\ngenerations = v2 v1\n", "v1 is in both [a] and [b]"),
    ("", "[a]\ngenerations = v1 four\n", "[a] names 'four', not a generation"),
    ("", "[a]\nword = x\n", "[a] names no generations"),
    ("", "[../a]\ngenerations = v1\n", "section name [../a] is not a plain folder name"),
])
def test_template_faults_are_refused(tmp_path, template, generations, message):
    with pytest.raises(GENERATOR.TemplateError) as raised:
        produce(tmp_path, template, generations)
    assert message in str(raised.value)


def test_command_line_reports_a_fault_without_a_traceback(tmp_path):
    broken = tmp_path / "runner"
    broken.mkdir()
    for name in ("generate.py", "generations.ini"):
        (broken / name).write_bytes((RUNNER_GENERATOR.parent / name).read_bytes())
    (broken / "run_validation.py.in").write_text("#@ if v4\n", encoding="utf-8")
    result = subprocess.run([sys.executable, broken / "generate.py", tmp_path / "out"],
                            capture_output=True, text=True)
    assert result.returncode == 1
    assert result.stderr.startswith("generate.py: ") and "never closed" in result.stderr
    assert "Traceback" not in result.stderr
