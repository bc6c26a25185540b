#pragma once
// The creation parameters of media insights rooms, one form per compute
// version. Every form has the parties, rate limits, enclaves and matching id
// of media::CreateFormBase; the switches between the parties and the rate
// limits grew with the versions:
//
//   v0   debug, insights, lookalike, retargeting, model evaluation        21 keys
//   v1   + hide absolute values (after retargeting)                         22 keys
//   v2   + data partner emails, data partner switch, audience download      25 keys
//   v3+  + exclusion targeting                                              26 keys
//
// The switches only decide the room's feature list (create.hpp); the data
// keys become the room's compute record.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/create_form.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::media_insights {

// The keys each version's form shares with the others, in key-table order:
// the data partners (v2 on), the four switches of v0, then the data partner
// switch (v2 on) and hidden values (v1 on).
template <class S>
constexpr auto data_partner_emails_key() {
  return std::tuple(json::field("dataPartnerEmails", &S::data_partner_emails));
}
template <class S>
constexpr auto first_switch_keys() {
  return std::tuple(json::field("enableDebugMode", &S::enable_debug_mode),
                    json::field("enableInsights", &S::enable_insights),
                    json::field("enableLookalike", &S::enable_lookalike),
                    json::field("enableRetargeting", &S::enable_retargeting));
}
template <class S>
constexpr auto data_partner_switch_key() {
  return std::tuple(json::field("enableDataPartner", &S::enable_data_partner));
}
template <class S>
constexpr auto hidden_values_key() {
  return std::tuple(
      json::field("hideAbsoluteValuesFromInsights", &S::hide_absolute_values_from_insights));
}
// v0 to v4 let the array form end just before "modelEvaluation" (a short
// array then fails at the next position); v5 wants every position given.
template <class S, bool ArrayMayEndBeforeIt = true>
constexpr auto model_evaluation_key() {
  if constexpr (ArrayMayEndBeforeIt) {
    return std::tuple(media::model_evaluation_field<S>());
  } else {
    return std::tuple(json::field("modelEvaluation", &S::model_evaluation));
  }
}
template <class S>
constexpr auto audience_download_key() {
  return std::tuple(
      json::field("enableAdvertiserAudienceDownload", &S::enable_advertiser_audience_download));
}

struct CreateMediaInsightsV0Form : media::CreateFormBase {
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  std::optional<media::ModelEvaluationConfig> model_evaluation;

  bool operator==(const CreateMediaInsightsV0Form&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsV0Form;
    return media::create_form_record<S>(
        "CreateMediaInsightsV0", 5,
        std::tuple_cat(first_switch_keys<S>(), model_evaluation_key<S>()), std::tuple());
  }
};

struct CreateMediaInsightsV1Form : media::CreateFormBase {
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  bool hide_absolute_values_from_insights = false;
  std::optional<media::ModelEvaluationConfig> model_evaluation;

  bool operator==(const CreateMediaInsightsV1Form&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsV1Form;
    return media::create_form_record<S>(
        "CreateMediaInsightsV1", 6,
        std::tuple_cat(first_switch_keys<S>(), hidden_values_key<S>(), model_evaluation_key<S>()),
        std::tuple());
  }
};

struct CreateMediaInsightsV2Form : media::CreateFormBase {
  std::optional<std::vector<std::string>> data_partner_emails;
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  bool enable_data_partner = false;
  bool hide_absolute_values_from_insights = false;
  std::optional<media::ModelEvaluationConfig> model_evaluation;
  std::optional<bool> enable_advertiser_audience_download;

  bool operator==(const CreateMediaInsightsV2Form&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsV2Form;
    return media::create_form_record<S>(
        "CreateMediaInsightsV2", 9,
        std::tuple_cat(data_partner_emails_key<S>(), first_switch_keys<S>(),
                       data_partner_switch_key<S>(), hidden_values_key<S>(),
                       model_evaluation_key<S>()),
        audience_download_key<S>());
  }
};

// v3, v4 and v5 read the same keys; `Name` is what reader errors call the form.
template <FixedName Name, bool ArrayMayEndBeforeModelEvaluation>
struct CreateMediaInsightsForm : media::CreateFormBase {
  std::optional<std::vector<std::string>> data_partner_emails;
  bool enable_debug_mode = false;
  bool enable_insights = false;
  bool enable_lookalike = false;
  bool enable_retargeting = false;
  bool enable_data_partner = false;
  bool hide_absolute_values_from_insights = false;
  bool enable_exclusion_targeting = false;
  std::optional<media::ModelEvaluationConfig> model_evaluation;
  std::optional<bool> enable_advertiser_audience_download;

  bool operator==(const CreateMediaInsightsForm&) const = default;
  static constexpr auto json_schema() {
    using S = CreateMediaInsightsForm;
    return media::create_form_record<S>(
        Name.view(), 10,
        std::tuple_cat(
            data_partner_emails_key<S>(), first_switch_keys<S>(), data_partner_switch_key<S>(),
            hidden_values_key<S>(),
            std::tuple(json::field("enableExclusionTargeting", &S::enable_exclusion_targeting)),
            model_evaluation_key<S, ArrayMayEndBeforeModelEvaluation>()),
        audience_download_key<S>());
  }
};

namespace v0 {
using CreateMediaInsightsV0 = CreateMediaInsightsV0Form;
}
namespace v1 {
using CreateMediaInsightsV1 = CreateMediaInsightsV1Form;
}
namespace v2 {
using CreateMediaInsightsV2 = CreateMediaInsightsV2Form;
}
namespace v3 {
using CreateMediaInsightsV3 = CreateMediaInsightsForm<"CreateMediaInsightsV3", true>;
}
namespace v4 {
using CreateMediaInsightsV4 = CreateMediaInsightsForm<"CreateMediaInsightsV4", true>;
}
namespace v5 {
using CreateMediaInsightsV5 = CreateMediaInsightsForm<"CreateMediaInsightsV5", false>;
}

}  // namespace tzr::media_insights
