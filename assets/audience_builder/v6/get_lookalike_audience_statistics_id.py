"""Statistics of the lookalike model, from the scored users."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402


def main():
    vx.load_config(ROOT + "/input/config.json")
    vx.get_lookalike_audience_statistics(scored_users_dir=ROOT + "/input/score_users",
                                         output_dir=ROOT + "/output")


if __name__ == "__main__":
    with catch_safe_error():
        main()
