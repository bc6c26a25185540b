"""Writes the user list of the requested audience, which must be published."""

#@ frame
from vx_media_dcr.spark.user_lists import write_requested_audience_users  # noqa: E402

with catch_safe_error():
    write_requested_audience_users(
        ROOT, activated_audiences_path=ROOT + "/input/activated_audiences.json",
        require_is_published=True)
