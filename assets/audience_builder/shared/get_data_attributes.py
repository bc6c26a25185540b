# The work of the data attributes script of audience builder rooms, whichever
# version: the versions differ in the entry module they call (`vx`) and where
# the publisher's datasets lie. The build puts this text in place of each
# script's import line (scripting/frame/).

import os
from typing import Any


def get_data_attributes(vx: Any, root: str, segments: str, demographics: str) -> None:
    """The segments and demographic values that audiences can be built from."""
    files = [p for p in (segments, demographics) if os.path.exists(p)]
    paths = vx.NodePaths.under(root)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.get_data_attributes(ss=ss, paths=paths, demographics_path=demographics,
                               segments_path=segments)
