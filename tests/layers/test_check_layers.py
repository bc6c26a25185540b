"""scripts/check_layers.py on small trees: a clean tree passes, each kind of
wrong include fails with its rule named, and the README's own table refuses
the edges the layout rules out."""

import pathlib
import shutil
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "check_layers.py"

TABLE = """# fixture

## Layout

Some prose before the table.

| Layer | Folder | Holds |
|---|---|---|
| 0 | `gen.inc` | generated |
| 1 | `core/` | errors |
| 2 | `json/` | reader |
| 3 | `lib/` | generations with `vN/` |
| 4 | `ds/`, `media/` | two kinds on one layer |
| 4.1 | `ds/shared/` | records |
| 4.2 | `ds/models/` | node models, in `v2/` and `v6/` |
| 4.3 | `ds/builders/` | builders |
| 4.4 | `ds/vN/` | versions |
| 5 | `bindings/` | the module |

## Next section

| Layer | Folder |
|---|---|
| 9 | `ignored/` |
"""

# file -> the tzr paths it includes; every edge here is allowed.
CLEAN = {
    "core/error.hpp": ["gen.inc", "core/bytes.hpp"],
    "core/bytes.hpp": [],
    "json/codec.hpp": ["core/error.hpp"],
    "lib/shared/nodes.hpp": ["json/codec.hpp"],
    "lib/v3/gen.hpp": ["lib/shared/nodes.hpp"],
    "ds/common.hpp": ["core/error.hpp", "ds/shared/records.hpp"],
    "ds/shared/records.hpp": ["json/codec.hpp", "ds/common.hpp"],
    "ds/models/v2/model.hpp": ["ds/shared/records.hpp"],
    "ds/models/v6/model.hpp": ["ds/models/v2/model.hpp"],
    "ds/builders/node.hpp": ["ds/models/v6/model.hpp", "ds/shared/records.hpp"],
    "ds/v0/profile.hpp": ["ds/builders/node.hpp", "lib/v3/gen.hpp", "ds/common.hpp"],
    "ds/v1/profile.hpp": ["ds/v0/profile.hpp"],
    "ds/v1/shared/compiler.hpp": ["ds/v1/profile.hpp"],
    "ds/versions.hpp": ["ds/v0/profile.hpp", "ds/v1/profile.hpp"],
    "ds/front.cpp": ["ds/versions.hpp"],
    "media/nodes.hpp": ["json/codec.hpp", "lib/shared/nodes.hpp"],
    "bindings/module.cpp": ["ds/front.cpp", "media/nodes.hpp", "core/error.hpp"],
}


def write_tree(root, readme, files):
    (root / "README.md").write_text(readme)
    for name, includes in files.items():
        path = root / "src" / "tzr" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        lines = ["#pragma once", "// #include \"tzr/bindings/module.cpp\" (a comment)"]
        lines += [f'#include "tzr/{i}"' for i in includes]
        lines += ["#include <vector>", "int x;"]
        path.write_text("\n".join(lines) + "\n")
    return root


def run(root):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)],
                          capture_output=True, text=True, timeout=60)


def test_clean_tree_passes(tmp_path):
    result = run(write_tree(tmp_path, TABLE, CLEAN))
    assert result.returncode == 0, result.stdout + result.stderr
    assert "follows the layer table" in result.stdout


@pytest.mark.parametrize("source, target, reason", [
    ("core/error.hpp", "json/codec.hpp", "core/ (layer 1) may not include json/ (layer 2, a higher layer)"),
    ("media/nodes.hpp", "ds/common.hpp", "media/ (layer 4) may not include ds/ (layer 4, the same layer)"),
    ("lib/v3/gen.hpp", "bindings/module.cpp", "a higher layer"),
    ("ds/shared/records.hpp", "ds/builders/node.hpp",
     "ds/shared/ (layer 4.1) may not include ds/builders/ (layer 4.3, a higher layer)"),
    ("ds/models/v2/model.hpp", "ds/builders/node.hpp", "a higher layer"),
    ("ds/builders/node.hpp", "ds/v1/profile.hpp",
     "only version folders and versions.hpp name versions; this reaches into ds/v1/"),
    ("ds/front.cpp", "ds/v0/profile.hpp", "only version folders and versions.hpp name versions"),
    ("ds/common.hpp", "ds/v1/shared/compiler.hpp", "this reaches into ds/v1/"),
    ("ds/shared/records.hpp", "ds/v0/profile.hpp", "a shared/ folder reaches into version folder ds/v0/"),
    ("ds/v1/shared/compiler.hpp", "ds/v0/profile.hpp",
     "a shared/ folder reaches into version folder ds/v0/"),
    ("lib/shared/nodes.hpp", "lib/v3/gen.hpp", "a shared/ folder reaches into version folder lib/v3/"),
    ("json/codec.hpp", "nowhere/x.hpp", "tzr/nowhere/x.hpp has no row in the layer table"),
])
def test_planted_include_fails(tmp_path, source, target, reason):
    files = dict(CLEAN)
    files[source] = files[source] + [target]
    result = run(write_tree(tmp_path, TABLE, files))
    assert result.returncode == 1, result.stdout + result.stderr
    # Exactly the planted include is reported, at its line, with its rule.
    refused = [row for row in result.stdout.splitlines() if row.startswith("src/tzr/")]
    line = 3 + len(files[source]) - 1
    assert len(refused) == 1, result.stdout
    assert refused[0].startswith(f"src/tzr/{source}:{line}: includes tzr/{target}: "), refused
    assert reason in refused[0], refused


@pytest.mark.parametrize("readme, files, message", [
    (TABLE, {**CLEAN, "extra/thing.hpp": []}, "src/tzr/extra has no row in the layer table"),
    ("# no layout section\n", CLEAN, "no '## Layout' section"),
    ("## Layout\n\nprose only\n", CLEAN, "no table with columns 'Layer' and 'Folder'"),
    (TABLE.replace("| 4.4 |", "| 4.x |"), CLEAN, "layer '4.x' is not a number"),
    (TABLE.replace("| 4.4 | `ds/vN/`", "| 5.4 | `ds/vN/`"), CLEAN,
     "`ds/vN/` has layer 5.4 but `ds/` has layer 4"),
])
def test_unreadable_table_or_unlisted_folder_is_an_error(tmp_path, readme, files, message):
    result = run(write_tree(tmp_path, readme, files))
    assert result.returncode == 2, result.stdout + result.stderr
    assert message in result.stderr


# The project's own table: a tree in the shape it describes passes, and the
# edges the layout rules out are refused.
REAL = {
    "core/error.hpp": ["unicode_tables.inc"],
    "assets/assets.hpp": ["asset_keys.hpp", "core/error.hpp"],
    "json/codec.hpp": ["core/error.hpp", "reflect/members.hpp"],
    "reflect/members.hpp": [],
    "proto/schema.hpp": ["core/error.hpp"],
    "validation/shared/nodes.hpp": ["proto/schema.hpp"],
    "validation/v6/validation.hpp": ["validation/shared/nodes.hpp", "assets/assets.hpp"],
    "data_science/shared/records.hpp": ["json/codec.hpp"],
    "data_science/node_models/v6_to_v8/model.hpp": ["data_science/shared/records.hpp"],
    "data_science/builders/node.hpp": ["data_science/node_models/v6_to_v8/model.hpp"],
    "data_science/v9/profile.hpp": ["data_science/builders/node.hpp",
                                    "validation/v6/validation.hpp"],
    "data_science/versions.hpp": ["data_science/v9/profile.hpp"],
    "data_science/envelopes.cpp": ["data_science/versions.hpp"],
    "media/versioned_compute.hpp": ["json/codec.hpp", "validation/shared/nodes.hpp"],
    "media_insights/versions.hpp": ["media_insights/v5/compiler.hpp"],
    "media_insights/v5/compiler.hpp": ["media/versioned_compute.hpp"],
    "media_insights/data_room.hpp": ["media_insights/versions.hpp"],
    "audience_builder/data_room.hpp": ["media/versioned_compute.hpp"],
    "data_lab/compiler/data_lab.hpp": ["media_insights/data_room.hpp",
                                       "audience_builder/data_room.hpp"],
    "bindings/module.cpp": ["data_lab/compiler/data_lab.hpp", "data_science/envelopes.cpp"],
}


def real_tree(root, files):
    readme = (REPO / "README.md").read_text()
    return write_tree(root, readme, files)


def test_project_table_passes_its_own_shape(tmp_path):
    result = run(real_tree(tmp_path, REAL))
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("source, target", [
    ("data_science/builders/node.hpp", "data_science/v9/profile.hpp"),
    ("data_science/node_models/v6_to_v8/model.hpp", "data_science/builders/node.hpp"),
    ("data_science/envelopes.cpp", "data_science/v9/profile.hpp"),
    ("media/versioned_compute.hpp", "data_science/shared/records.hpp"),
    ("audience_builder/data_room.hpp", "media_insights/data_room.hpp"),
    ("media_insights/data_room.hpp", "media_insights/v5/compiler.hpp"),
    ("json/codec.hpp", "proto/schema.hpp"),
    ("validation/shared/nodes.hpp", "data_science/shared/records.hpp"),
])
def test_project_table_refuses_planted_include(tmp_path, source, target):
    files = dict(REAL)
    files[source] = files[source] + [target]
    result = run(real_tree(tmp_path, files))
    assert result.returncode == 1, result.stdout + result.stderr
    assert f"src/tzr/{source}:" in result.stdout and f"includes tzr/{target}:" in result.stdout


def test_project_tree_copy_with_planted_include_fails(tmp_path):
    """The repository's own README and src/tzr, copied, plus one wrong include:
    the check names that include (whatever else it reports today)."""
    shutil.copy(REPO / "README.md", tmp_path / "README.md")
    shutil.copytree(REPO / "src" / "tzr", tmp_path / "src" / "tzr")
    before = run(tmp_path)
    victim = tmp_path / "src" / "tzr" / "core" / "error.hpp"
    victim.write_text(victim.read_text() + '\n#include "tzr/bindings/entry.hpp"\n')
    after = run(tmp_path)
    assert after.returncode == 1, after.stdout + after.stderr
    planted = [row for row in after.stdout.splitlines()
               if row.startswith("src/tzr/core/error.hpp:") and "tzr/bindings/entry.hpp" in row]
    assert len(planted) == 1 and "a higher layer" in planted[0], after.stdout
    assert planted[0] not in before.stdout
