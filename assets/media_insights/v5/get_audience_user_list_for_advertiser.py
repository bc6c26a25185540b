"""Writes the user list of the requested audience for the advertiser, from the
advertiser's view of the activation list (published or not)."""

#@ frame
from vx_media_dcr.spark.user_lists import write_requested_audience_users  # noqa: E402

with catch_safe_error():
    write_requested_audience_users(
        ROOT,
        activated_audiences_path=ROOT + "/input/get_audiences_for_advertiser/activated_audiences.json",
        require_is_published=False)
