"""The size of a requested audience, as the publisher sees it."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402

if __name__ == "__main__":
    with catch_safe_error():
        vx.estimate_requested_audience_size(ROOT, lookalike=False, for_publisher=True)
