"""The run scripts that unpack the script package get their bootstrap from one
frame at build time (assets/scripting/frame/generate.py)."""

import io
import runpy
import subprocess
import sys
import tarfile

import pytest

from script_helpers import ASSETS, FRAME_GENERATOR, frame_generator, run_python

FRAMER = frame_generator()
FRAME = FRAMER.read_frame()


def manifest_framed():
    """{key: produced path} of the embedded assets that name a framed script."""
    framed = {}
    for line in (ASSETS / "embedded.txt").read_text(encoding="utf-8").splitlines():
        parts = line.split()
        if len(parts) == 2 and not line.startswith("#") and parts[1].startswith("@generated/framed/"):
            framed[parts[0]] = parts[1][len("@generated/framed/"):]
    return framed


def test_every_listed_script_is_embedded_under_its_own_key():
    listed = FRAMER.read_list()
    framed = manifest_framed()
    # Audience builder v0 to v4 embed one key per version and script: a
    # script that several versions ship is framed once, under several keys.
    shared = {k: v for k, v in framed.items() if k != v}
    assert all(k.startswith("audience_builder/v") and k.split("/")[-1] == v.split("/")[-1]
               for k, v in shared.items())
    assert set(framed.values()) == set(listed)
    # the media insights, audience builder and lookalike scripts all come framed,
    # the environment scripts of validation/ include their shared set-up
    assert {rel.split("/")[0] for rel in listed} == {"media_insights", "audience_builder", "validation",
                                                     "lookalike_media"}


def test_no_script_source_unpacks_the_package_itself():
    """The frame is the one place that unpacks the archive: a script source
    with a bootstrap of its own would ship the unfiltered extraction again."""
    own = [str(path.relative_to(ASSETS))
           for folder in ("media_insights", "audience_builder", "lookalike_media")
           for path in sorted((ASSETS / folder).rglob("*.py"))
           if "vx_media_dcr.tar.gz" in path.read_text(encoding="utf-8")]
    assert own == []


def with_parts(text):
    """`text` with each line that includes a part replaced by the part."""
    out = []
    for line in text.splitlines(keepends=True):
        rel = FRAMER._included_path(line.rstrip("\n"))
        out.append(line if rel is None else (ASSETS / rel).read_text(encoding="utf-8"))
    return "".join(out)


def test_produced_scripts_are_their_text_around_the_frame():
    produced = FRAMER.produce_all()
    run_scripts = [rel for rel in produced if rel.endswith(".py") and not rel.startswith("validation/")
                   and FRAMER.MARKER in (ASSETS / rel).read_text(encoding="utf-8")]
    assert len(run_scripts) > 50
    for rel in run_scripts:
        text = produced[rel]
        body = (ASSETS / rel).read_text(encoding="utf-8")
        if FRAMER.MARKER not in body:
            # The early lookalike scripts unpack an archive named after its
            # version: their unpacking is an included part, not the frame.
            assert rel.startswith("lookalike_media/early/") and "#@ include" in body, rel
            assert "#@" not in text and text.startswith('"""'), rel
            compile(text, rel, "exec")
            continue
        before, _, after = body.partition(FRAMER.MARKER + "\n")
        assert text == before + FRAME + with_parts(after), rel
        # the docstring stays first, where the rooms' readers look for it
        assert text.startswith('"""'), rel
        compile(text, rel, "exec")
        # the source itself is valid Python
        compile(body, rel, "exec")


def test_environment_scripts_include_their_shared_set_up():
    produced = FRAMER.produce_all()
    preamble = (ASSETS / "validation" / "env" / "env_preamble.sh").read_text(encoding="utf-8")
    directive = "#@ include validation/env/env_preamble.sh\n"
    for rel in ("validation/env/env_activation.sh", "validation/env/env_creation.py"):
        body = (ASSETS / rel).read_text(encoding="utf-8")
        assert body.count(directive) == 1, rel
        assert produced[rel] == body.replace(directive, preamble), rel
    compile(produced["validation/env/env_creation.py"], "env_creation.py", "exec")


def test_activated_audiences_views_share_one_part():
    """The lookalike views import their shared part in their sources (so each
    lints as it stands); the build puts the part in place of that line."""
    produced = FRAMER.produce_all()
    shared = (ASSETS / "lookalike_media" / "activated_audiences_view.py").read_text(encoding="utf-8")
    root = (ASSETS / "scripting" / "frame" / "script_root.py").read_text(encoding="utf-8")
    line = ("from activated_audiences_view import write_view  "
            "#@ include lookalike_media/activated_audiences_view.py\n")
    root_line = "from script_root import ROOT  #@ include scripting/frame/script_root.py\n"
    for name, flag in (("view_activated_audiences.py", "False"),
                       ("view_published_activated_audiences.py", "True")):
        rel = "lookalike_media/" + name
        body = (ASSETS / rel).read_text(encoding="utf-8")
        assert body.count(line) == 1 and f"write_view(ROOT, published_only={flag})" in body
        assert produced[rel] == body.replace(line, shared).replace(root_line, root)
        compile(produced[rel], rel, "exec")


def test_the_root_is_read_in_one_place():
    """Framed or not, a produced script reads the test root with the text of
    script_root.py, which no source repeats."""
    produced = FRAMER.produce_all()
    root = (ASSETS / "scripting" / "frame" / "script_root.py").read_text(encoding="utf-8")
    for rel, text in produced.items():
        if rel.endswith(".py") and not rel.startswith("validation/"):
            assert text.count("TZR_TEST_ROOT") == 1 and root in text, rel
            assert "TZR_TEST_ROOT" not in (ASSETS / rel).read_text(encoding="utf-8"), rel


def test_an_import_line_takes_the_included_part(tmp_path):
    (tmp_path / "part.py").write_text("def f():\n    return 1\n")
    (tmp_path / "one.py").write_text('"""Doc."""\nfrom part import f  #@ include part.py\nf()\n'
                                     "x = 1  #@ include part.py\n")
    (tmp_path / "list.txt").write_text("one.py\n")
    produced = FRAMER.produce_all(tmp_path, FRAMER.FRAME, tmp_path / "list.txt")
    # only an import line is replaced; the directive elsewhere stays as it is
    assert produced["one.py"] == ('"""Doc."""\ndef f():\n    return 1\nf()\n'
                                  "x = 1  #@ include part.py\n")


@pytest.mark.parametrize("body, files, message", [
    ("#@ include ../x.sh\n", {}, ":1: '../x.sh' is not a path inside assets/"),
    ("a\n#@ include missing.sh\n", {}, ":2: missing.sh: No such file or directory"),
    ("#@ include part.sh\n", {"part.sh": "no line break"}, ":1: part.sh does not end with a line break"),
])
def test_include_errors(tmp_path, body, files, message):
    (tmp_path / "one.sh").write_text(body)
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    (tmp_path / "list.txt").write_text("one.sh\n")
    with pytest.raises(FRAMER.FrameError) as error:
        FRAMER.produce_all(tmp_path, FRAMER.FRAME, tmp_path / "list.txt")
    assert str(error.value).endswith(message)


def test_command_line_writes_what_it_lists(tmp_path):
    listed = subprocess.run([sys.executable, FRAME_GENERATOR, "--list"], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    subprocess.run([sys.executable, FRAME_GENERATOR, tmp_path / "out"], check=True)
    written = sorted(str(p.relative_to(tmp_path / "out")) for p in (tmp_path / "out").rglob("*")
                     if p.is_file())
    assert sorted(listed) == written
    for rel, text in FRAMER.produce_all().items():
        assert (tmp_path / "out" / rel).read_bytes() == text.encode("utf-8"), rel


@pytest.mark.parametrize("argv", [[], ["a", "b"], ["--lst"]])
def test_command_line_usage(argv):
    result = subprocess.run([sys.executable, FRAME_GENERATOR] + argv, capture_output=True, text=True)
    assert result.returncode == 2
    assert result.stderr == "usage: generate.py OUT_DIR | generate.py --list\n"


LINE = FRAMER.MARKER + "\n"


@pytest.mark.parametrize("body, message", [
    ('"""Doc."""\n\nx = 1\n', "no frame line and no include"),
    ('"""Doc."""\n\n' + LINE + "x = 1\n" + LINE, ":5: a second frame line"),
    ('"""Doc."""\n\n' + LINE + "#@ end\n", ":4: unknown directive '#@ end'"),
    ('"""Doc."""\n\n#@ frame\n', ":3: unknown directive '#@ frame'"),
    # a frame line that is not exactly the marker is an ordinary line
    ('"""Doc."""\n\nfrom script_frame import ROOT, catch_safe_error\n', "no frame line and no include"),
])
def test_body_errors(tmp_path, body, message):
    (tmp_path / "one.py").write_text(body)
    (tmp_path / "list.txt").write_text("one.py\n")
    with pytest.raises(FRAMER.FrameError) as error:
        FRAMER.produce_all(tmp_path, FRAMER.FRAME, tmp_path / "list.txt")
    assert str(error.value).endswith(message)
    assert str(error.value).startswith(str(tmp_path / "one.py"))


@pytest.mark.parametrize("listing, message", [
    ("one.py\n# again\none.py\n", "list.txt:3: one.py is listed twice"),
    ("../one.py\n", "list.txt:1: '../one.py' is not a path inside assets/"),
    ("/one.py\n", "list.txt:1: '/one.py' is not a path inside assets/"),
    ("# nothing\n\n", "list.txt: no scripts"),
    ("missing.py\n", "missing.py: No such file or directory"),
])
def test_list_errors(tmp_path, listing, message):
    (tmp_path / "one.py").write_text('"""Doc."""\n' + LINE)
    (tmp_path / "list.txt").write_text(listing)
    with pytest.raises(FRAMER.FrameError) as error:
        FRAMER.produce_all(tmp_path, FRAMER.FRAME, tmp_path / "list.txt")
    assert str(error.value).endswith(message)


def test_frame_without_final_line_break(tmp_path):
    (tmp_path / "frame.in").write_text("import os")
    (tmp_path / "one.py").write_text('"""Doc."""\n' + LINE)
    (tmp_path / "list.txt").write_text("one.py\n")
    with pytest.raises(FRAMER.FrameError, match="does not end with a line break"):
        FRAMER.produce_all(tmp_path, tmp_path / "frame.in", tmp_path / "list.txt")


def test_render_keeps_the_body_bytes():
    # Carriage returns, a missing last line break and text before the frame
    # line all come through as written.
    body = '"""Doc."""\r\n\r\nimport json\n' + FRAMER.MARKER + '\r\nprint(1)'
    assert FRAMER.render("F\n", body) == '"""Doc."""\r\n\r\nimport json\nF\nprint(1)'


# The frame at work -------------------------------------------------------------

PROBE = '''"""Prints what the package says, once the frame has unpacked it."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
import vx_media_dcr as vx

print(vx.GREETING, catch_safe_error.__name__)
'''


def archive(*extra):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        for name, data in (("vx_media_dcr/__init__.py", b'GREETING = "unpacked"\n'),) + extra:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o644
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def probe(root, *extra):
    (root / "input" / "vx_media_dcr.tar.gz").write_bytes(archive(*extra))
    script = root / "input" / "run.py"
    script.write_text(FRAMER.render(FRAME, PROBE))
    return script


def test_frame_unpacks_the_package_and_imports_it(root):
    result = run_python(probe(root), root)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "unpacked catch_safe_error\n"
    assert (root / "tmp" / "vx-media-dcr" / "vx_media_dcr" / "__init__.py").is_file()


@pytest.mark.skipif(not hasattr(tarfile, "data_filter"), reason="this Python has no data filter")
def test_frame_refuses_a_member_outside_the_package_folder(root):
    result = run_python(probe(root, ("../../escaped.py", b"x = 1\n")), root)
    assert result.returncode != 0
    assert "OutsideDestinationError" in result.stderr
    assert not (root / "escaped.py").exists()


def test_frame_without_the_data_filter_unpacks_as_before(root, monkeypatch, capsys):
    """A Python whose tarfile predates the filter takes the old call."""
    from script_helpers import DOUBLES

    calls = []
    original = tarfile.TarFile.extractall

    def extractall(self, path=".", members=None, **kwargs):
        calls.append(kwargs)
        return original(self, path, members)

    monkeypatch.delattr(tarfile, "data_filter", raising=False)
    monkeypatch.setattr(tarfile.TarFile, "extractall", extractall)
    monkeypatch.setenv("TZR_TEST_ROOT", str(root))
    monkeypatch.syspath_prepend(str(DOUBLES))
    saved = list(sys.path)
    try:
        runpy.run_path(str(probe(root)), run_name="__main__")
    finally:
        sys.path[:] = saved
        sys.modules.pop("vx_media_dcr", None)
    assert calls == [{}]
    assert capsys.readouterr().out == "unpacked catch_safe_error\n"
