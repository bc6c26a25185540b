/*
 * Holds the values of the creation form and ties them to their JSON keys. The struct adds its own
 * fields to those inherited from media::CreateFormBase, and json_schema() pairs each added member
 * with a key, so a new member needs an entry there as well.
 */
#pragma once
// The creation parameters of a media insights v5 room. Its switches only
// decide the room's feature list; the data keys become the room's compute
// record (MediaInsightsComputeV5, shared with the other media versions).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/create_form.hpp"
#include "tzr/media_insights/compute.hpp"

namespace tzr::media_insights::v5 {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;
using media::ModelEvaluationConfig;

struct CreateMediaInsightsV5 : media::CreateFormBase {
  // Being optional, an absent list and a present but empty one are different values, and they
  // compare unequal.
  std::optional<std::vector<std::string>> data_partner_emails;
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  bool enable_data_partner = false;
  bool hide_absolute_values_from_insights = false;
  bool enable_exclusion_targeting = false;
  std::optional<ModelEvaluationConfig> model_evaluation;
  // Three states: unset, false and true. Test has_value() before reading it, since unset is not
  // the same value as false.
  std::optional<bool> enable_advertiser_audience_download;

  // The defaulted comparison covers the CreateFormBase part first, then the members in declaration
  // order.
  bool operator==(const CreateMediaInsightsV5&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsV5;
    // Keys are spelled out as literals, so renaming a member leaves the JSON unchanged. The
    // advertiser download switch goes in the second tuple, apart from the nine fields of the
    // first.
    return media::create_form_record<S>(
        "CreateMediaInsightsV5", 10,
        std::tuple(json::field("dataPartnerEmails", &S::data_partner_emails),
                   json::field("enableDebugMode", &S::enable_debug_mode),
                   json::field("enableInsights", &S::enable_insights),
                   json::field("enableLookalike", &S::enable_lookalike),
                   json::field("enableRetargeting", &S::enable_retargeting),
                   json::field("enableDataPartner", &S::enable_data_partner),
                   json::field("hideAbsoluteValuesFromInsights",
                               &S::hide_absolute_values_from_insights),
                   json::field("enableExclusionTargeting", &S::enable_exclusion_targeting),
                   json::field("modelEvaluation", &S::model_evaluation)),
        std::tuple(json::field("enableAdvertiserAudienceDownload",
                               &S::enable_advertiser_audience_download)));
  }
};

}  // namespace tzr::media_insights::v5
