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
        std::tuple(json::field("enableDebugMode", &S::enable_debug_mode),
                   json::field("enableInsights", &S::enable_insights),
                   json::field("enableLookalike", &S::enable_lookalike),
                   json::field("enableRetargeting", &S::enable_retargeting),
                   json::field("modelEvaluation", &S::model_evaluation)),
        std::tuple());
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
        std::tuple(json::field("enableDebugMode", &S::enable_debug_mode),
                   json::field("enableInsights", &S::enable_insights),
                   json::field("enableLookalike", &S::enable_lookalike),
                   json::field("enableRetargeting", &S::enable_retargeting),
                   json::field("hideAbsoluteValuesFromInsights",
                               &S::hide_absolute_values_from_insights),
                   json::field("modelEvaluation", &S::model_evaluation)),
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
        std::tuple(json::field("dataPartnerEmails", &S::data_partner_emails),
                   json::field("enableDebugMode", &S::enable_debug_mode),
                   json::field("enableInsights", &S::enable_insights),
                   json::field("enableLookalike", &S::enable_lookalike),
                   json::field("enableRetargeting", &S::enable_retargeting),
                   json::field("enableDataPartner", &S::enable_data_partner),
                   json::field("hideAbsoluteValuesFromInsights",
                               &S::hide_absolute_values_from_insights),
                   json::field("modelEvaluation", &S::model_evaluation)),
        std::tuple(json::field("enableAdvertiserAudienceDownload",
                               &S::enable_advertiser_audience_download)));
  }
};

// v3, v4 and v5 read the same keys; `Name` is what reader errors call the form.
template <FixedName Name>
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
using CreateMediaInsightsV3 = CreateMediaInsightsForm<"CreateMediaInsightsV3">;
}
namespace v4 {
using CreateMediaInsightsV4 = CreateMediaInsightsForm<"CreateMediaInsightsV4">;
}
namespace v5 {
using CreateMediaInsightsV5 = CreateMediaInsightsForm<"CreateMediaInsightsV5">;
}

}  // namespace tzr::media_insights
