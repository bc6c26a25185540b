# The names that the run script frame (bootstrap.py.in) defines. A run
# script imports them from here in its source, so that linters and type
# checkers read it as it stands; the build replaces that import line with
# the frame itself (generate.py).
from contextlib import AbstractContextManager
from typing import Callable, Optional, Sequence

ROOT: str

def catch_safe_error(
    transform_paths: Optional[Sequence[Callable[[str], str]]] = ...,
) -> AbstractContextManager[None]: ...
