"""The size of a requested lookalike audience, as the publisher sees it."""

#@ frame


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/lal_audience.json")
    # Hiding absolute sizes is not required for the publisher.
    vx.estimate_audience_size(
        requested_audience=requested_audience,
        audience_user_list_metadata_path=ROOT + "/input/create_audience_user_list_lal/users.metadata.json",
        audiences_json_path=ROOT + "/input/audiences.json",
        output_dir=ROOT + "/output",
        require_is_published=True,
        hide_absolute_values=False,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
