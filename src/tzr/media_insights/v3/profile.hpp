/*
 * Supplies the constant data that steers the compiler shared by v3 to v5 when it builds a v3 room.
 * Both compile functions of v3 pass this profile along, and the compiler takes its script and
 * package keys from it. The engine flag also decides memory: when it is true, the compiler's
 * standard_memory() returns false.
 */
#pragma once
// What a v3 room ships over the compiler it shares with v3 to v5: its run
// scripts and script package, and the engine they run on.

#include "tzr/media_insights/v3_to_v5/compiler.hpp"

namespace tzr::media_insights::v3 {

// The designated initializers must keep the order in which Scripts and Profile declare their
// fields. The directories are mixed: some scripts are shared from v0_to_v3, and the two
// get_audiences_for_ scripts come from v5, so an edit to a shared script can reach beyond v3.
inline constexpr v3_to_v5::Profile kProfile{
    .scripts =
        {
            .ingest_demographics = "media_insights/v0_to_v3/ingest_demographics.py",
            .ingest_segments = "media_insights/v0_to_v3/ingest_segments.py",
            .ingest_embeddings = "media_insights/v0_to_v3/ingest_embeddings.py",
            .ingest_audiences = "media_insights/v0_to_v3/ingest_audiences.py",
            .ingest_matching = "media_insights/v0_to_v3/ingest_matching.py",
            .compute_relevant_users = "media_insights/v0_to_v3/compute_relevant_users.py",
            .overlap_basic = "media_insights/v0_to_v3/overlap_basic.py",
            .compute_overlap_statistics = "media_insights/v0_to_v3/compute_overlap_statistics.py",
            .prepare_training_data = "media_insights/v3/prepare_training_data.py",
            .score_users = "media_insights/v3/score_users.py",
            .score_users_for_model_evaluation =
                "media_insights/v3/score_users_for_model_evaluation.py",
            .persist_lookalike_audience_users =
                "media_insights/v3/persist_lookalike_audience_users.py",
            .compute_insights = "media_insights/v0_to_v3/compute_insights.py",
            .get_audiences_for_advertiser = "media_insights/v5/get_audiences_for_advertiser.py",
            .get_audiences_for_publisher = "media_insights/v5/get_audiences_for_publisher.py",
            .compute_available_audiences = "media_insights/v3/compute_available_audiences.py",
            .get_audience_user_list = "media_insights/v3/get_audience_user_list.py",
            .get_audience_user_list_for_advertiser =
                "media_insights/v3/get_audience_user_list_for_advertiser.py",
            .retrieve_model_quality_report = "media_insights/v3/retrieve_model_quality_report.py",
        },
    .package = "media/vx_media_dcr_media_insights_v3.tar.gz",
    .sqlite_engine = true};

}  // namespace tzr::media_insights::v3
