/*
 * Serves compute version v4 by handing the work to the v6 templates and compiler, so a change
 * there also reaches v4 rooms. Creation moves the form into v6::create_room, which yields a v4
 * record. Both compile functions carry a stored v4 record over to the v6 record type and build the
 * v6 graph under one shared profile. That profile is where v4 departs from v6: validation
 * generation v9, another package and its own run scripts.
 */
#include "tzr/audience_builder/v4/version.hpp"

#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/validation/v9/validation.hpp"

namespace tzr::audience_builder::v4 {

namespace {

// Hides v6::kRunScripts inside this namespace, so the profile below picks up the v4 paths.
// Designated initializers must follow the declaration order of v6::RunScripts; a script added
// there needs its entry at the same place here.
const v6::RunScripts kRunScripts{
    .ingest_embeddings = "audience_builder/v4/ingest_embeddings.py",
    .compute_relevant_users = "audience_builder/v4/compute_relevant_users.py",
    .compute_overlap = "audience_builder/v4/compute_overlap.py",
    .compute_overlap_statistics = "audience_builder/v4/compute_overlap_statistics.py",
    .get_data_attributes = "audience_builder/v4/get_data_attributes.py",
    .prepare_user_data = "audience_builder/v4/prepare_user_data.py",
    .compute_insights = "audience_builder/v4/compute_insights.py",
    .create_audience_user_list = "audience_builder/v4/create_audience_user_list.py",
    .create_audience_user_list_lal = "audience_builder/v4/create_audience_user_list_lal.py",
    .run_create_audience_user_list = "audience_builder/v4/run_create_audience_user_list.py",
    .score_users = "audience_builder/v4/score_users.py",
    .score_users_for_model_evaluation = "audience_builder/v4/score_users_for_model_evaluation.py",
    .retrieve_model_quality_report = "audience_builder/v4/retrieve_model_quality_report.py",
    .estimate_audience_size_for_advertiser =
        "audience_builder/v4/estimate_audience_size_for_advertiser.py",
    .estimate_audience_size_for_advertiser_lal =
        "audience_builder/v4/estimate_audience_size_for_advertiser_lal.py",
    .estimate_audience_size_for_publisher =
        "audience_builder/v4/estimate_audience_size_for_publisher.py",
    .estimate_audience_size_for_publisher_lal =
        "audience_builder/v4/estimate_audience_size_for_publisher_lal.py",
    .get_lookalike_audience_statistics_id =
        "audience_builder/v4/get_lookalike_audience_statistics_id.py",
    .get_audience_user_list_for_publisher =
        "audience_builder/v4/get_audience_user_list_for_publisher.py",
    .get_audience_user_list_for_advertiser =
        "audience_builder/v4/get_audience_user_list_for_advertiser.py",
    .get_audience_user_list_for_publisher_lal =
        "audience_builder/v4/get_audience_user_list_for_publisher_lal.py",
    .get_audience_user_list_for_advertiser_lal =
        "audience_builder/v4/get_audience_user_list_for_advertiser_lal.py",
    .get_audiences_for_advertiser = "audience_builder/v4/get_audiences_for_advertiser.py",
    .get_audiences_for_publisher = "audience_builder/v4/get_audiences_for_publisher.py",
};

}  // namespace

// CreatedAs::V3 selects the v3 way of creating, while the template argument still makes the
// resulting record a v4 one.
media::CreatedRoom<AbMediaComputeV4> create_wrapper(CreateAbMediaV4 form) {
  return v6::create_room<AbMediaComputeV4>(std::move(form), v6::CreatedAs::V3);
}

namespace {
// The two flags left out stay false: the data partner gets no grants on ingest_audiences_report,
// and the datasets share one validation environment. The compiler keeps a reference to the
// profile, and the profile a pointer to the scripts, so both have static storage.
constexpr v6::Profile kProfile{
    .add_nodes_for_validation = validation::v9::add_nodes_for_validation,
    .package = "media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz",
    .scripts = &kRunScripts};
}  // namespace

proto::data_room::DataRoom compile(const AbMediaComputeV4& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  // The converted record is a temporary that lives until the whole call has returned, so the
  // compiler may refer to it while it builds the room.
  return v6::compile_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute), features,
                                  consumes, kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV4& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  // Uses the same conversion and the same kProfile as compile; a difference between the two calls
  // would make the encoded room diverge from the built one.
  return v6::compile_encoded_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute),
                                          features, consumes, kProfile);
}

}  // namespace tzr::audience_builder::v4
