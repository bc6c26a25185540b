"""The build step that writes each data lab version's statistics script from
its source: every copy is its source (in the run scripts' frame when it has
the frame line) with only the generation line changed, and a source without
exactly one such line stops the build."""

import importlib.util
import pathlib

import pytest

ASSETS = pathlib.Path(__file__).resolve().parents[2] / "assets" / "data_lab"


def generator():
    spec = importlib.util.spec_from_file_location("data_lab_generate", ASSETS / "generate.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_copies_differ_from_their_source_in_the_generation_line_only(tmp_path):
    gen = generator()
    assert gen.main([str(tmp_path)]) == 0
    written = sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*.py"))
    assert written == sorted(gen.outputs())
    for folder, source, generation in gen.COPIES:
        copy = (tmp_path / folder / gen.NAME).read_text().splitlines()
        original = gen.framed((ASSETS / source).read_text()).splitlines()
        changed = [(a, b) for a, b in zip(original, copy) if a != b]
        assert len(copy) == len(original)
        assert all(b == f"GENERATION = {generation}" for _, b in changed)


def test_the_package_script_unpacks_through_the_frame_and_reads_no_root_itself(tmp_path):
    gen = generator()
    assert gen.main([str(tmp_path)]) == 0
    source = (ASSETS / "publisher_data_statistics.py").read_text()
    frame = gen._frame_generator()
    for folder, name, _ in gen.COPIES:
        text = (tmp_path / gen.output(folder)).read_text()
        if name == "publisher_data_statistics.py":
            assert frame.MARKER in source.splitlines() and frame.MARKER not in text
            assert text.count('os.environ.get("TZR_TEST_ROOT", "")') == 1
            assert 'archive.extractall(PACKAGE_DIR, filter="data")' in text
            compile(text, name, "exec")
    assert "TZR_TEST_ROOT" not in source


@pytest.mark.parametrize("text", ["x = 1\n", "GENERATION = 1\nGENERATION = 2\n", "GENERATION = one\n"])
def test_a_source_needs_exactly_one_generation_line(text):
    gen = generator()
    with pytest.raises(gen.GenerateError):
        gen.render(text, 3)
