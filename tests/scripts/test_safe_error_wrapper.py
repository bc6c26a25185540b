"""The safe-error wrapper that Python scripting nodes run in place of their
main script: it runs the node's script, mounted beside it as
"__main_script.py", inside the enclave package's safe-error guard (a double
here), which reports the script's file as "main_script.py"."""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from script_helpers import ASSETS, run_python  # noqa: E402

WRAPPER = ASSETS / "scripting" / "safe_error_wrapper.py"


def mount(root, main_script):
    inputs = root / "input"
    shutil.copy(WRAPPER, inputs / "script.py")
    (inputs / "__main_script.py").write_text(main_script, encoding="utf-8")
    return inputs / "script.py"


def test_runs_the_main_script(root):
    out = root / "output" / "done.txt"
    script = mount(root, f"open({str(out)!r}, 'w').write('ran')\n")
    result = run_python(script, root)
    assert result.returncode == 0, result.stderr
    assert out.read_text() == "ran"


def test_failures_name_the_main_script_as_the_user_wrote_it(root):
    script = mount(root, "def f():\n    raise ValueError('boom')\n\nf()\n")
    result = run_python(script, root)
    assert result.returncode == 1
    assert "ValueError: boom" in result.stderr
    assert 'main_script.py", line 2' in result.stderr
    assert "__main_script.py" not in result.stderr
