"""The three lookalike view scripts (standard library only), run as their
containers run them: inputs under a temporary /input, outputs read back from
/output."""

import json
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scripts"))
from script_helpers import ASSETS, run_python, shipped_script  # noqa: E402

SCRIPTS = ASSETS / "lookalike_media"
CONFIGURATION = {
    "advertiser_manifest_hash": "ab" * 32,
    "activated_audiences": [
        {"audience_type": "shoppers", "reach": 10, "is_published": True},
        {"audience_type": "shoppers", "reach": 20, "is_published": False},
        {"audience_type": "travel", "reach": 10},
        {"audience_type": "travel", "reach": 30, "is_published": True},
    ],
}


def room(tmp_path, activated=None):
    for sub in ("input", "output"):
        (tmp_path / sub).mkdir()
    if activated is not None:
        (tmp_path / "input" / "activated_audiences.json").write_text(activated)
    return tmp_path


def run(script, root):
    """The script as a room ships it (the two activated audiences views are
    produced from one shared part)."""
    shipped = root / "run.py"
    shipped.write_bytes(shipped_script(SCRIPTS / script))
    return run_python(shipped, root)


@pytest.mark.parametrize("script, kept", [
    ("view_activated_audiences.py", [0, 1, 2, 3]),
    ("view_published_activated_audiences.py", [0, 3]),
])
def test_activated_audiences_views(tmp_path, script, kept):
    root = room(tmp_path, json.dumps(CONFIGURATION))
    assert run(script, root).returncode == 0
    written = (root / "output" / "activated_audiences.json").read_text()
    expected = {"advertiser_manifest_hash": "ab" * 32,
                "activated_audiences": [CONFIGURATION["activated_audiences"][i] for i in kept]}
    assert json.loads(written) == expected
    # The standard writer's default form.
    assert written.startswith('{"advertiser_manifest_hash": "abab')


@pytest.mark.parametrize("script", ["view_activated_audiences.py",
                                    "view_published_activated_audiences.py"])
@pytest.mark.parametrize("activated", [None, ""])
def test_activated_audiences_views_without_configuration(tmp_path, script, activated):
    root = room(tmp_path, activated)
    assert run(script, root).returncode == 0
    assert (root / "output" / "activated_audiences.json").read_text() == \
        '{"advertiser_manifest_hash": null, "activated_audiences": []}'


@pytest.mark.parametrize("script", ["view_activated_audiences.py",
                                    "view_published_activated_audiences.py",
                                    "modelled_audience_insights_view.py"])
@pytest.mark.parametrize("activated, message", [
    ('{"activated_audiences": [\n  {"audience_type": secret}]}',
     "The file 'activated_audiences.json' is not valid JSON (line 2)"),
    ('["secret"]', "The file 'activated_audiences.json' does not hold a JSON object"),
])
def test_activated_audiences_views_refuse_a_file_that_is_not_json(tmp_path, script, activated, message):
    root = room(tmp_path, activated)
    result = run(script, root)
    assert result.returncode == 1
    assert f"SafeError: {message}\n" in result.stderr and "secret" not in result.stderr
    assert list((root / "output").iterdir()) == []


def insights(*pairs):
    return {"audiences": [{"audience_type": t, "reach": r, "aggregations": [{"id": f"{t}-{r}"}]}
                          for t, r in pairs]}


def test_modelled_insights_view_keeps_published_pairs(tmp_path):
    root = room(tmp_path, json.dumps(CONFIGURATION))
    upstream = root / "input" / "modelled_audience_insights"
    upstream.mkdir()
    (upstream / "segments.json").write_text(json.dumps(
        insights(("travel", 30.0), ("shoppers", 20), ("shoppers", 10), ("travel", 10))))
    result = run("modelled_audience_insights_view.py", root)
    assert result.returncode == 0, result.stderr
    # Pairs compare by value: 30.0 is the published reach 30.
    assert json.loads((root / "output" / "segments.json").read_text()) == \
        insights(("travel", 30.0), ("shoppers", 10))


def test_modelled_insights_view_without_configuration_keeps_nothing(tmp_path):
    root = room(tmp_path, "")
    upstream = root / "input" / "modelled_audience_insights"
    upstream.mkdir()
    (upstream / "segments.json").write_text(json.dumps(insights(("travel", 30))))
    assert run("modelled_audience_insights_view.py", root).returncode == 0
    assert json.loads((root / "output" / "segments.json").read_text()) == {"audiences": []}


def test_modelled_insights_view_refuses_a_configuration_without_its_list(tmp_path):
    root = room(tmp_path, json.dumps({"advertiser_manifest_hash": None}))
    upstream = root / "input" / "modelled_audience_insights"
    upstream.mkdir()
    (upstream / "segments.json").write_text(json.dumps(insights()))
    result = run("modelled_audience_insights_view.py", root)
    assert result.returncode == 1
    assert "KeyError" in result.stderr
    assert not (root / "output" / "segments.json").exists()
