/*
 * Turns a stored v10 compute record into a data room by running the shared compiler under this
 * version's constant profile.
 */
#include "tzr/data_lab/v10/compile.hpp"

#include <utility>

#include "tzr/validation/v11/validation.hpp"

namespace tzr::data_lab::v10 {
namespace {

constexpr shared::Profile kProfile{
    .add_nodes_for_validation = validation::v11::add_nodes_for_validation,
    .environment_report_id = shared::room_environment_report_id};

}  // namespace

proto::data_room::DataRoom compile_compute(const DataLabComputeV10& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides) {
  // Picks the template overload, which wraps the record in a RecordView; that view mostly holds
  // references into compute, not copies.
  return shared::compile_compute(compute, std::move(features), provides, kProfile);
}

}  // namespace tzr::data_lab::v10
