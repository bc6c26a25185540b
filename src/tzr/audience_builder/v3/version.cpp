/*
 * Creates and compiles v3 rooms by means of the v6 code. What sets v3 apart is held in data: a
 * table of its own scripts and a profile that adds the validation generation, the package and one
 * data partner grant. To compile, a v3 record is first carried over into the v6 record type and
 * then handed to the v6 compiler together with that profile. The in-memory and the encoded path
 * take the same two steps.
 */
#include "tzr/audience_builder/v3/version.hpp"

#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/validation/v9/validation.hpp"

namespace tzr::audience_builder::v3 {

namespace {

// Each entry names the embedded script for one computation. The initialisers are designated, so
// they must follow the order in which v6::RunScripts declares its fields, and a field left out
// would silently keep its default.
const v6::RunScripts kRunScripts{
    .ingest_embeddings = "audience_builder/v3/ingest_embeddings.py",
    .compute_relevant_users = "audience_builder/v3/compute_relevant_users.py",
    .compute_overlap = "audience_builder/v3/compute_overlap.py",
    .compute_overlap_statistics = "audience_builder/v3/compute_overlap_statistics.py",
    .get_data_attributes = "audience_builder/v3/get_data_attributes.py",
    .prepare_user_data = "audience_builder/v3/prepare_user_data.py",
    .compute_insights = "audience_builder/v3/compute_insights.py",
    .create_audience_user_list = "audience_builder/v3/create_audience_user_list.py",
    .create_audience_user_list_lal = "audience_builder/v3/create_audience_user_list_lal.py",
    .run_create_audience_user_list = "audience_builder/v3/run_create_audience_user_list.py",
    .score_users = "audience_builder/v3/score_users.py",
    .score_users_for_model_evaluation = "audience_builder/v3/score_users_for_model_evaluation.py",
    .retrieve_model_quality_report = "audience_builder/v3/retrieve_model_quality_report.py",
    .estimate_audience_size_for_advertiser =
        "audience_builder/v3/estimate_audience_size_for_advertiser.py",
    .estimate_audience_size_for_advertiser_lal =
        "audience_builder/v3/estimate_audience_size_for_advertiser_lal.py",
    .estimate_audience_size_for_publisher =
        "audience_builder/v3/estimate_audience_size_for_publisher.py",
    .estimate_audience_size_for_publisher_lal =
        "audience_builder/v3/estimate_audience_size_for_publisher_lal.py",
    .get_lookalike_audience_statistics_id =
        "audience_builder/v3/get_lookalike_audience_statistics_id.py",
    .get_audience_user_list_for_publisher =
        "audience_builder/v3/get_audience_user_list_for_publisher.py",
    .get_audience_user_list_for_advertiser =
        "audience_builder/v3/get_audience_user_list_for_advertiser.py",
    .get_audience_user_list_for_publisher_lal =
        "audience_builder/v3/get_audience_user_list_for_publisher_lal.py",
    .get_audience_user_list_for_advertiser_lal =
        "audience_builder/v3/get_audience_user_list_for_advertiser_lal.py",
    .get_audiences_for_advertiser = "audience_builder/v3/get_audiences_for_advertiser.py",
    .get_audiences_for_publisher = "audience_builder/v3/get_audiences_for_publisher.py",
};

}  // namespace

// The V3 tag tells the shared v6 creation code which version it is creating for; it has to agree
// with the record type in the template argument.
media::CreatedRoom<AbMediaComputeV3> create_wrapper(CreateAbMediaV3 form) {
  return v6::create_room<AbMediaComputeV3>(std::move(form), v6::CreatedAs::V3);
}

namespace {
// Can be constexpr although the script table is only const, because it stores the table's address,
// which is a constant for an object of static storage duration.
constexpr v6::Profile kProfile{
    .add_nodes_for_validation = validation::v9::add_nodes_for_validation,
    .package = "media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz",
    .scripts = &kRunScripts,
    .data_partner_reads_ingestion_report = true};
}  // namespace

proto::data_room::DataRoom compile(const AbMediaComputeV3& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  // The v6 compiler accepts only its own record type, hence the conversion. A field added to the
  // v3 record affects the room only if it also has a place in the v6 one.
  return v6::compile_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute), features,
                                  consumes, kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV3& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  // Must use the same conversion and profile as compile above, or the encoded room would differ
  // from the one built in memory.
  return v6::compile_encoded_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute),
                                          features, consumes, kProfile);
}

}  // namespace tzr::audience_builder::v3
