"""The program's interface: arguments, failures, the configuration it reads
and the WebAssembly module's imports and exports."""
import json

import pytest
import wasmtime

from validator_helpers import WASM_PATH, column, config_of

USAGE_TAIL = (" <path_to_validation_config> <path_to_input_data_file> <path_to_output_report>"
              " <path_to_output_types_file>\n")


@pytest.mark.parametrize("count", [0, 1, 3])
def test_fewer_than_four_paths_print_the_usage_line(validate, native_binary, tmp_path, count):
    (tmp_path / "c").write_text(json.dumps(config_of(column())))
    (tmp_path / "i").write_text("a\n")
    args = [str(tmp_path / name) for name in ("c", "i", "r", "t")][:count]
    out = validate.run_args(tmp_path, args, compare_stderr=False)
    assert out.exit_code != 0
    assert out.stderr == str(native_binary) + USAGE_TAIL
    assert validate.last_wasm.stderr == "validate.wasm" + USAGE_TAIL
    assert not (tmp_path / "r").exists() and not (tmp_path / "t").exists()


def test_arguments_after_the_fourth_are_ignored(validate, tmp_path):
    (tmp_path / "c").write_text(json.dumps(config_of(column("INTEGER"))))
    (tmp_path / "i").write_text("1\n")
    paths = [str(tmp_path / name) for name in ("c", "i", "r", "t")]
    out = validate.run_args(tmp_path, paths + ["--verbose", str(tmp_path / "x")])
    assert out.exit_code == 0
    assert out.report["outcome"] == "PASSED"
    assert not (tmp_path / "x").exists()


def test_unreadable_files_end_with_an_error_line(validate, tmp_path):
    (tmp_path / "c").write_text(json.dumps(config_of(column())))
    (tmp_path / "i").write_text("a\n")
    (tmp_path / "dir").mkdir()
    cases = [
        ("missing", "i", "r", "t"),        # no configuration file
        ("c", "missing", "r", "t"),        # no input file
        ("c", "dir", "r", "t"),            # input is a directory
        ("c", "i", "nodir/r", "t"),        # report cannot be written
        ("c", "i", "r", "nodir/t"),        # types file cannot be written
    ]
    for names in cases:
        out = validate.run_args(tmp_path, [str(tmp_path / name) for name in names], compare_stderr=False)
        for result in (out, validate.last_wasm):
            assert result.exit_code == 1, names
            assert result.stderr.startswith("Error: ") and result.stderr.endswith("\n"), (
                names, result.stderr)
            assert result.stderr.count("\n") == 1
    assert "No such file or directory" in validate.run_args(
        tmp_path, [str(tmp_path / n) for n in ("missing", "i", "r", "t")], compare_stderr=True).stderr


@pytest.mark.parametrize("config_text, message", [
    ("{", "EOF while parsing"),
    ('{"version":"v0","config":{"columns":[]}} x', "trailing characters at line 1 column 42"),
    ('{"version":"v1","config":{"columns":[]}}', "unknown variant `v1`, expected `v0`"),
    ('{"config":{"columns":[]}}', "missing field `version`"),
    ('{"version":"v0","config":{}}', "missing field `columns`"),
    ('{"version":"v0","config":{"columns":[{}]}}', "missing field `formatType`"),
    ('{"version":"v0","config":{"columns":[{"formatType":"STRING"}]}}', "missing field `allowNull`"),
    ('{"version":"v0","config":{"columns":[{"formatType":"string","allowNull":true}]}}',
     "unknown variant `string`, expected one of `STRING`, `INTEGER`, `FLOAT`, `EMAIL`, `DATE_ISO8601`, "
     "`PHONE_NUMBER_E164`, `HASH_SHA256_HEX`"),
    ('{"version":"v0","config":{"columns":[{"formatType":{"STRING":{}},"allowNull":true}]}}',
     "invalid type: map, expected unit"),
    ('{"version":"v0","config":{"columns":[{"formatType":"STRING","allowNull":1}]}}',
     "invalid type: integer `1`, expected a boolean"),
    ('{"version":"v0","config":{"columns":[{"formatType":"STRING","allowNull":true,"allowNull":true}]}}',
     "duplicate field `allowNull`"),
    ('{"version":"v0","config":{"columns":[[null,"STRING",true]]}}',
     "invalid length 3, expected struct ColumnValidationV0 with 5 elements"),
    ('{"version":"v0","config":{"columns":[{"formatType":"STRING","allowNull":true,"hashWith":"MD5"}]}}',
     "unknown variant `MD5`, expected `SHA256_HEX`"),
    ('{"version":"v0","config":{"columns":[],"table":{"numRows":{"atLeast":-1}}}}', "expected u64"),
    ('{"version":"v0","config":{"columns":[],"table":{"numRows":{"atLeast":1.5}}}}', "expected u64"),
    ('{"version":"v0","config":{"columns":[],"table":{"uniqueness":{"uniqueKeys":{}}}}}',
     "invalid type: map, expected a sequence"),
    ('{"version":"v0","config":{"columns":[],"table":{"uniqueness":{}}}}', "missing field `uniqueKeys`"),
    ('{"version":"v0","config":{"columns":[' + "[" * 200 + "]" * 200 + "]}}", "recursion limit exceeded"),
])
def test_configuration_errors(validate, config_text, message):
    out = validate(config_text, "a\n")
    assert out.exit_code == 1
    assert out.stderr.startswith("Error: invalid validation configuration '")
    assert message in out.stderr
    assert out.report_bytes is None and out.types_bytes is None


def test_configuration_forms(validate):
    # Records may be objects (unknown keys skipped, null optional members
    # absent) or arrays of all members; format names may be strings or
    # one-member objects.
    config = {
        "version": "v0",
        "comment": "ignored",
        "config": {
            "columns": [
                [None, "INTEGER", False, None, [None, 0, None, None]],
                {"name": None, "formatType": {"EMAIL": None}, "allowNull": True, "hashWith": None,
                 "inRange": None, "note": [1, {"deep": True}]},
            ],
            "table": [False, {"uniqueKeys": [[[0]]]}, [1, None]],
        },
    }
    out = validate(config, "1,a@b.example\n0,\n1,\n")
    assert out.codes(0) == ["INVALID_NUMERIC_RANGE"]  # greaterThan 0
    assert out.column(1)["numErrorsTotal"] == 0
    assert out.report["uniqueness"]["recordedErrors"] == [
        {"code": "DUPLICATE_VALUES", "location": {"row": 2, "columns": [0]}}]
    assert out.report["table"]["numErrorsTotal"] == 0


def test_module_interface():
    module = wasmtime.Module.from_file(wasmtime.Engine(), str(WASM_PATH))
    imports = sorted((i.module, i.name) for i in module.imports)
    assert imports == sorted(("wasi_snapshot_preview1", name) for name in (
        "args_get", "args_sizes_get", "fd_read", "fd_write", "path_open", "random_get", "environ_get",
        "environ_sizes_get", "fd_close", "fd_prestat_get", "fd_prestat_dir_name", "proc_exit"))
    assert sorted(e.name for e in module.exports) == ["_start", "main", "memory"]
    assert WASM_PATH.read_bytes()[:8] == b"\0asm\x01\0\0\0"


def test_relative_paths(validate, tmp_path):
    # The runtime grants the working directory as "."; native runs in it too.
    (tmp_path / "c").write_text(json.dumps(config_of(column("INTEGER"))))
    (tmp_path / "i").write_text("1\nx\n")
    out = validate.run_args(tmp_path, ["c", "./i", str(tmp_path / "r"), str(tmp_path / "t")])
    assert out.exit_code == 0
    assert out.report["columns"][0]["numErrorsTotal"] == 1
