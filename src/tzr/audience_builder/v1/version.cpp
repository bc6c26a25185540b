#include "tzr/audience_builder/v1/version.hpp"

#include "tzr/audience_builder/v0_to_v1/compiler.hpp"

namespace tzr::audience_builder::v1 {

namespace {

// Scripts shared with v0 come from the same sources (assets/embedded.txt).
constexpr v0_to_v1::Profile kProfile{
    .scripts =
        {
            .ingest_demographics = "audience_builder/v1/ingest_demographics.py",
            .ingest_segments = "audience_builder/v1/ingest_segments.py",
            .ingest_embeddings = "audience_builder/v1/ingest_embeddings.py",
            .ingest_audiences = "audience_builder/v1/ingest_audiences.py",
            .ingest_matching = "audience_builder/v1/ingest_matching.py",
            .compute_relevant_users = "audience_builder/v1/compute_relevant_users.py",
            .compute_overlap = "audience_builder/v1/compute_overlap.py",
            .compute_overlap_statistics = "audience_builder/v1/compute_overlap_statistics.py",
            .get_data_attributes = "audience_builder/v1/get_data_attributes.py",
            .prepare_user_data = "audience_builder/v1/prepare_user_data.py",
            .score_users = "audience_builder/v1/score_users.py",
            .compute_insights = "audience_builder/v1/compute_insights.py",
            .get_audiences_for_advertiser = "audience_builder/v1/get_audiences_for_advertiser.py",
            .get_audiences_for_publisher = "audience_builder/v1/get_audiences_for_publisher.py",
            .create_audience_user_list = "audience_builder/v1/create_audience_user_list.py",
            .create_audience_user_list_lal = "audience_builder/v1/create_audience_user_list_lal.py",
            .run_create_audience_user_list = "audience_builder/v1/run_create_audience_user_list.py",
            .score_users_for_model_evaluation =
                "audience_builder/v1/score_users_for_model_evaluation.py",
            .retrieve_model_quality_report = "audience_builder/v1/retrieve_model_quality_report.py",
            .estimate_audience_size_for_advertiser =
                "audience_builder/v1/estimate_audience_size_for_advertiser.py",
            .estimate_audience_size_for_advertiser_lal =
                "audience_builder/v1/estimate_audience_size_for_advertiser_lal.py",
            .estimate_audience_size_for_publisher =
                "audience_builder/v1/estimate_audience_size_for_publisher.py",
            .estimate_audience_size_for_publisher_lal =
                "audience_builder/v1/estimate_audience_size_for_publisher_lal.py",
            .get_lookalike_audience_statistics_id =
                "audience_builder/v1/get_lookalike_audience_statistics_id.py",
            .get_audience_user_list_for_publisher =
                "audience_builder/v1/get_audience_user_list_for_publisher.py",
            .get_audience_user_list_for_advertiser =
                "audience_builder/v1/get_audience_user_list_for_advertiser.py",
            .get_audience_user_list_for_publisher_lal =
                "audience_builder/v1/get_audience_user_list_for_publisher_lal.py",
            .get_audience_user_list_for_advertiser_lal =
                "audience_builder/v1/get_audience_user_list_for_advertiser_lal.py",
        },
    .package = "media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz"};

}  // namespace

media::CreatedRoom<AbMediaComputeV1> create_wrapper(CreateAbMediaV1 form) {
  return v6::create_room<AbMediaComputeV1>(std::move(form), v6::CreatedAs::V1);
}

proto::data_room::DataRoom compile(const AbMediaComputeV1& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile(compute, features, consumes, kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV1& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile_encoded(compute, features, consumes, kProfile);
}

}  // namespace tzr::audience_builder::v1
