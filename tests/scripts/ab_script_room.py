"""What the run script tests of audience builder rooms share, whichever
compute version: the room's config.json, the files a test mounts, request
payloads taken from the module, the audiences they request, and the room
whose nodes run the scripts."""

import json

import _tzr_py
import pandas as pd

from script_rooms import ScriptRoom


def config(defaults=None, **flags):
    """"config.json" with every switch of the room; `defaults` and `flags`
    change some."""
    values = {"modelEvaluation": None, "enableDebugMode": False, "enableRemarketing": True,
              "enableInsights": True, "enableLookalikeAudiences": False,
              "enableHideAbsoluteAudienceSizes": False, "enableRuleBasedAudiences": True}
    values.update(defaults or {})
    values.update(flags)
    return json.dumps(values, separators=(",", ":"))


def parquet_dataset(columns, rows):
    """A validated dataset: a folder holding one Parquet file."""
    def write(path):
        path.mkdir(parents=True)
        pd.DataFrame(rows, columns=columns).to_parquet(path / "dataset.parquet")
    return write


def text(value):
    return lambda path: path.write_text(value if isinstance(value, str) else json.dumps(value))


def payload(target, *audiences, part="generate"):
    """A request file as the room's clients write it: one part of what the
    module's get_parameter_payloads gives for `target` over `audiences`
    ("generate" for the audience or the seed of a lookalike target, "lal"
    for a target that involves a lookalike audience)."""
    payloads = json.loads(_tzr_py.get_parameter_payloads(target, [json.dumps(a) for a in audiences]))
    assert payloads[part] is not None, (target, part)
    return text(payloads[part])


CATS = {"kind": "advertiser", "id": "a-cats", "audience_type": "cats"}
MUSIC_CATS = {"kind": "rulebased", "id": "r-music", "source_ref": "ALL_PUBLISHER_USERS",
              "filters": {"boolean_op": "and",
                          "filters": [{"operator": "contains_any_of", "attribute": "interest",
                                       "values": ["music"]}]},
              "combine": [{"operator": "intersect", "source_ref": "a-cats"}]}
LOOKALIKE = {"kind": "lookalike", "id": "l1", "source_ref": "a-cats", "reach": 10,
             "exclude_seed_audience": True}


class AudienceBuilderRoom(ScriptRoom):
    """A room whose nodes read "config.json" (`default_config` unless a run
    gives its own `settings`); `shipped(script)` is (run script, archive) of
    a computation."""

    default_config = config()

    def __init__(self, base, monkeypatch, capfd=None):
        super().__init__(base, monkeypatch, capfd)
        self._settings = None

    def shipped(self, script):
        raise NotImplementedError

    def configuration(self, root):
        (root / "input" / "config.json").write_text(self._settings or self.default_config)

    def run(self, script, mounts=(), files=None, node=None, script_file="run.py", settings=None):
        node = node or script
        self._settings = settings
        root = self.prepare(node, mounts, files)
        code, package = self.shipped(script)
        status = self.execute(root, code, package, script_file)
        self.outputs[node] = root / "output"
        return status, root / "output"

    def ok(self, *args, **kwargs):
        status, output = self.run(*args, **kwargs)
        assert status == 0, self.stderr
        return output

    def refused(self, *args, **kwargs):
        status, _ = self.run(*args, **kwargs)
        assert status == 1
        return self.stderr
