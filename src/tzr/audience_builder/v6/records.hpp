#pragma once
// The records of audience builder rooms of compute versions v6 and v5 (one
// format, two names; v1 to v4 create with the same form): the 27-key create form, read once at creation and
// never stored, and the 17-key compute record stored under the version tag.
// Only the record name inside reader errors tells the versions apart.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/compute_record.hpp"
#include "tzr/media/create_form.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::audience_builder::v6 {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;
using media::ModelEvaluationConfig;

struct DropInvalidRowsByDefault {
  constexpr bool operator()() const { return true; }
};

// The create form. Its booleans choose the room's features; its data keys
// become the compute record. `enableDropInvalidRows` reads as true when
// absent; `modelEvaluation` may be left out at the end of the array form too.
// The v1 form has no `enableDropInvalidRows` (WithDropInvalidRows false):
// its member stays true and is neither read nor written.
template <FixedName Name, bool WithDropInvalidRows = true>
struct CreateAbMedia : media::CreateFormBase {
  std::optional<std::vector<std::string>> data_partner_emails;
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike_audiences = false;
  bool enable_remarketing = false;
  bool enable_data_partner = false;
  bool enable_hide_absolute_values_from_insights = false;
  bool enable_rule_based_audiences = false;
  bool enable_drop_invalid_rows = true;
  std::optional<ModelEvaluationConfig> model_evaluation;
  std::optional<bool> enable_advertiser_audience_download;

  bool operator==(const CreateAbMedia&) const = default;
  static constexpr auto json_schema() {
    using S = CreateAbMedia;
    const auto switches = [](auto... drop_invalid_rows) {
      return std::tuple(json::field("dataPartnerEmails", &S::data_partner_emails),
                        json::field("enableDebugMode", &S::enable_debug_mode),
                        json::field("enableInsights", &S::enable_insights),
                        json::field("enableLookalikeAudiences", &S::enable_lookalike_audiences),
                        json::field("enableRemarketing", &S::enable_remarketing),
                        json::field("enableDataPartner", &S::enable_data_partner),
                        json::field("enableHideAbsoluteValuesFromInsights",
                                    &S::enable_hide_absolute_values_from_insights),
                        json::field("enableRuleBasedAudiences", &S::enable_rule_based_audiences),
                        drop_invalid_rows...,
                        media::model_evaluation_field<S>());
    };
    const auto after = std::tuple(
        json::field("enableAdvertiserAudienceDownload", &S::enable_advertiser_audience_download));
    if constexpr (WithDropInvalidRows) {
      return media::create_form_record<S>(
          Name.view(), 11,
          switches(json::defaulted("enableDropInvalidRows", &S::enable_drop_invalid_rows,
                                   DropInvalidRowsByDefault{})),
          after);
    } else {
      return media::create_form_record<S>(Name.view(), 11, switches(), after)
          .skips(&S::enable_drop_invalid_rows);
    }
  }
};

using CreateAbMediaV6 = CreateAbMedia<"CreateAbMediaV6">;
using AbMediaComputeV6 = media::ComputeRecord<"AbMediaComputeV6">;

}  // namespace tzr::audience_builder::v6
