/*
 * Supplies the constant that both v0 compile functions hand to the shared compiler, so this
 * version differs from its neighbours by data rather than by code.
 */
#pragma once
// What a v0 room ships over the compiler it shares with v0 to v2: its run
// scripts and script package.

#include "tzr/media_insights/v0_to_v2/compiler.hpp"

namespace tzr::media_insights::v0 {

// The compiler object keeps a pointer to its profile, which stays valid because this constant
// lives for the whole program. Designated initializers must follow the declaration order of
// Scripts and Profile, so a new member goes in the matching place. The directories do not all
// match this version: get_audiences_for_publisher is taken from the v5 one. The advertiser's user
// list has no script, in line with data_partners being false, since that download arrives with v2.
inline constexpr v0_to_v2::Profile kProfile{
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
            .prepare_training_data = "media_insights/v0_to_v2/prepare_training_data.py",
            .score_users = "media_insights/v0_to_v2/score_users.py",
            .persist_lookalike_audience_users = "media_insights/v0_to_v2/persist_lookalike_audience_users.py",
            .compute_insights = "media_insights/v0_to_v3/compute_insights.py",
            .get_audiences_for_advertiser = "media_insights/v0_to_v2/get_audiences_for_advertiser.py",
            .get_audiences_for_publisher = "media_insights/v5/get_audiences_for_publisher.py",
            .compute_available_audiences = "media_insights/v0_to_v2/compute_available_audiences.py",
            .get_audience_user_list = "media_insights/v0_to_v2/get_audience_user_list.py",
            .get_audience_user_list_for_advertiser = std::nullopt,
            .retrieve_model_quality_report = "media_insights/v0_to_v2/retrieve_model_quality_report.py",
        },
    .package = "media/vx_media_dcr_media_insights_v0_to_v2.tar.gz",
    .configures_hidden_values = false,
    .data_partners = false};

}  // namespace tzr::media_insights::v0
