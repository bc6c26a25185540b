#pragma once
// A new audience builder room of compute version v6 (or v1 to v5) from its create
// form: the feature list and the consumer requirements, both fixed here for
// the room's life, and the stored compute record. The front writes the three
// into the room document under the version's tag. Creation checks nothing:
// who holds which role is the compile's concern.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/v6/records.hpp"
#include "tzr/media/compute_record.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/media/versions.hpp"

namespace tzr::audience_builder::v6 {

template <class Compute>
using CreatedAbMediaRoom = media::CreatedRoom<Compute>;

// The creation generations, in order; each later one announces more among
// the features: v2 the drop-invalid-rows switch (also an optional
// requirement) and the publisher's dataset validation, v3 the fixed
// duplicate dropping of the validation, v5 its pandas counterpart.
enum class CreatedAs { V1, V2, V3, V5 };

// What of a form decides the features and the requirements.
struct CreationSwitches {
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike_audiences = false;
  bool enable_remarketing = false;
  bool enable_data_partner = false;
  bool enable_hide_absolute_values_from_insights = false;
  bool enable_rule_based_audiences = false;
  bool enable_drop_invalid_rows = true;
  bool has_model_evaluation = false;
  std::optional<bool> enable_rate_limiting_on_publish_dataset;
  std::optional<bool> enable_advertiser_audience_download;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> hash_matching_id_with;
  CreatedAs generation = CreatedAs::V5;
};

std::vector<std::string> features_of(const CreationSwitches& switches);
// Throws the CompileError of a matching-id flag that cannot be built.
media::ConsumerRequirements consumes_of(const CreationSwitches& switches);

// The form's fields moved into a compute record of any of these versions.
template <class Compute, FixedName Name, bool WithDropInvalidRows>
CreatedAbMediaRoom<Compute> create_room(CreateAbMedia<Name, WithDropInvalidRows> form,
                                        CreatedAs generation = CreatedAs::V5) {
  const CreationSwitches switches{
      .enable_debug_mode = form.enable_debug_mode,
      .enable_insights = form.enable_insights,
      .enable_lookalike_audiences = form.enable_lookalike_audiences,
      .enable_remarketing = form.enable_remarketing,
      .enable_data_partner = form.enable_data_partner,
      .enable_hide_absolute_values_from_insights = form.enable_hide_absolute_values_from_insights,
      .enable_rule_based_audiences = form.enable_rule_based_audiences,
      .enable_drop_invalid_rows = form.enable_drop_invalid_rows,
      .has_model_evaluation = form.model_evaluation.has_value(),
      .enable_rate_limiting_on_publish_dataset = form.enable_rate_limiting_on_publish_dataset,
      .enable_advertiser_audience_download = form.enable_advertiser_audience_download,
      .matching_id_format = form.matching_id_format,
      .hash_matching_id_with = form.hash_matching_id_with,
      .generation = generation};
  auto features = features_of(switches);
  auto consumes = consumes_of(switches);
  return {std::move(features), std::move(consumes),
          media::compute_record_of<Compute>(std::move(form))};
}

CreatedAbMediaRoom<AbMediaComputeV6> create_wrapper(CreateAbMediaV6 form);

}  // namespace tzr::audience_builder::v6
