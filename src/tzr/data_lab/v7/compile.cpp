/*
 * Builds the room of a v7 record through the shared compiler, passing it a constant profile.
 */
#include "tzr/data_lab/v7/compile.hpp"

#include <utility>

#include "tzr/validation/v8/validation.hpp"

namespace tzr::data_lab::v7 {
namespace {

// Both functions must stay on one validation generation: the id returned for a dataset has to name
// the environment report that this node builder's pipeline uses.
constexpr shared::Profile kProfile{
    .add_nodes_for_validation = validation::v8::add_nodes_for_validation,
    .environment_report_id = validation::v8::get_validation_env_report_id};

}  // namespace

proto::data_room::DataRoom compile_compute(const DataLabComputeV7& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides) {
  return shared::compile_compute(compute, std::move(features), provides, kProfile);
}

}  // namespace tzr::data_lab::v7
