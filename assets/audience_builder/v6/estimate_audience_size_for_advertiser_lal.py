"""The size of a requested lookalike audience, as the advertiser sees it."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402

if __name__ == "__main__":
    with catch_safe_error():
        vx.estimate_requested_audience_size(ROOT, lookalike=True, for_publisher=False)
