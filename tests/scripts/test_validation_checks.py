"""The check scripts of the validation pipelines and the runner of
generations 8 to 11 (which hands everything to the validation package)."""


import pytest

from script_helpers import ASSETS, read_json, run_python, write_json

VALIDATION = ASSETS / "validation"
CHECK_V0 = VALIDATION / "v0" / "check_validation.py"
CHECK = VALIDATION / "v1_to_v11" / "check_validation.py"
RUNNER_VX = VALIDATION / "v8_to_v11" / "run_validation.py"

REPORT_CASES = [
    ({"version": "v0", "report": {"outcome": "PASSED"}}, 0, ""),
    ({"version": "v0", "report": {"outcome": "FAILED"}}, 1, "Validation failed"),
    ({"version": "v0", "report": {"outcome": "passed"}}, 1, "Validation failed"),
    ({"version": "v0", "report": {}}, 1, "Cannot parse outcome of validation report"),
    ({"version": "v0"}, 1, "Cannot parse outcome of validation report"),
    (["not", "an", "object"], 1, "Cannot parse outcome of validation report"),
]


def write_validation_output(root, report):
    folder = root / "input" / "validation"
    write_json(folder / "validation-report.json", report)
    (folder / "dataset.csv").write_text("1,a\n2,b\n")
    (folder / "types").write_text('{"columns": []}')


@pytest.mark.parametrize("report, status, message", REPORT_CASES)
def test_check_judges_the_outcome(root, report, status, message):
    write_validation_output(root, report)
    result = run_python(CHECK, root)
    assert result.returncode == status
    assert result.stderr.strip() == message
    assert result.stdout == ""
    assert list((root / "output").iterdir()) == []


@pytest.mark.parametrize("report, status, message", REPORT_CASES)
def test_check_v0_passes_the_data_on_only_when_passed(root, report, status, message):
    write_validation_output(root, report)
    result = run_python(CHECK_V0, root)
    assert result.returncode == status
    assert result.stderr.strip() == message
    if status == 0:
        assert (root / "output" / "dataset.csv").read_bytes() == b"1,a\n2,b\n"
        assert (root / "output" / "types").read_text() == '{"columns": []}'
    else:
        assert list((root / "output").iterdir()) == []


@pytest.mark.parametrize("script", [CHECK, CHECK_V0])
def test_check_without_a_report_fails(root, script):
    result = run_python(script, root)
    assert result.returncode == 1
    assert "validation-report.json" in result.stderr


@pytest.mark.parametrize("flags, dataset", [
    ((False, False, False), "dataset.csv"),
    ((True, True, True), "dataset.parquet"),
    ((True, False, True), "dataset.parquet"),
])
def test_runner_hands_paths_and_flags_to_the_package(root, tmp_path, flags, dataset):
    parquet, force_spark, drop = flags
    write_json(root / "input" / "args.json", {
        "should_write_parquet": parquet, "force_spark_validation": force_spark,
        "should_drop_invalid_rows": drop})
    (root / "input" / "input_data").write_text("1,a\n")
    write_json(root / "input" / "validation_config", {"version": "v0", "config": {"columns": []}})
    call_log = tmp_path / "call.json"
    result = run_python(RUNNER_VX, root, extra_env={"VX_VALIDATION_CALL_LOG": str(call_log)})
    assert result.returncode == 0, result.stderr

    call = read_json(call_log)
    assert call.pop("temp_dir").startswith(str(root / "scratch") + "/")
    assert call == {
        "input_path": str(root / "input" / "input_data"),
        "config_path": str(root / "input" / "validation_config"),
        "types_path": str(root / "output" / "types"),
        "output_path": str(root / "output" / dataset),
        "report_path": str(root / "output" / "validation-report.json"),
        "force_spark": force_spark,
        "drop_invalid_rows": drop,
        "temp_dir_exists": True,
        "VALIDATION_N_CONCURRENT_THREADS": "30",
        "VALIDATION_DATA_CHANNEL_SIZE": "60",
        "logger_level": 20,  # INFO
    }
    assert list((root / "scratch").iterdir()) == []  # the temporary directory is gone
    assert (root / "output" / dataset).read_text() == "1,a\n"


@pytest.mark.parametrize("case", ["missing flag", "package fails"])
def test_runner_failures_end_with_a_traceback(root, tmp_path, case):
    args = {"should_write_parquet": False, "force_spark_validation": False,
            "should_drop_invalid_rows": False}
    extra = {}
    if case == "missing flag":
        del args["should_drop_invalid_rows"]
    else:
        extra["VX_VALIDATION_FAIL"] = "1"
    write_json(root / "input" / "args.json", args)
    result = run_python(RUNNER_VX, root, extra_env=extra)
    assert result.returncode != 0
    assert "Traceback" in result.stderr
    assert list((root / "scratch").iterdir()) == []
