"""Where a computation node reads and writes.

In the enclave a node finds the outputs of the nodes it depends on under
/input/<node>/, writes its results to /output and keeps scratch files in
/scratch. Tests run the same scripts inside a temporary folder named by the
environment variable TZR_TEST_ROOT; this module is the one place that reads
it, and reads it when asked, not when imported."""

import dataclasses
import os
from typing import Optional

TEST_ROOT_VARIABLE = "TZR_TEST_ROOT"


def test_root() -> str:
    """The folder the node's folders are under: empty in the enclave."""
    return os.environ.get(TEST_ROOT_VARIABLE, "")


@dataclasses.dataclass(frozen=True)
class NodePaths:
    """The folders of one node: its inputs, its outputs and its scratch space."""

    input_dir: str = "/input"
    output_dir: str = "/output"
    temp_dir: str = "/scratch"

    @classmethod
    def under(cls, root: str) -> "NodePaths":
        """The folders as laid out below `root` ("" for the enclave's own)."""
        return cls(input_dir=root + "/input", output_dir=root + "/output",
                   temp_dir=root + "/scratch")

    @classmethod
    def from_environment(cls) -> "NodePaths":
        """The folders of the node this process runs."""
        return cls.under(test_root())

    def input(self, *parts: str) -> str:
        """A file or folder among the inputs, e.g. input("overlap_basic", "overlap.json")."""
        return os.path.join(self.input_dir, *parts)

    def output(self, *parts: str) -> str:
        """A file or folder among the outputs."""
        return os.path.join(self.output_dir, *parts)

    def present_input(self, *parts: str) -> Optional[str]:
        """The input's path when the node upstream wrote it, else None."""
        path = self.input(*parts)
        return path if os.path.exists(path) else None
