"""The users of a requested audience, for the publisher."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402

if __name__ == "__main__":
    with catch_safe_error():
        vx.get_requested_user_list(ROOT, lookalike=False, for_publisher=True)
