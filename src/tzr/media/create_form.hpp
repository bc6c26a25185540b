#pragma once
// What the create forms of media rooms (audience builder v5 and v6, media
// insights v5, lookalike computes v0 to v3) have in common: the room's
// parties, the publish rate limits, the enclaves and the matching id. A form
// derives its members from CreateFormBase and builds its key table with
// create_form_record, giving only its own keys:
//
//   id, name, the two main emails, the four email lists   (8 keys)
//   the form's own keys before the rate limits            (`middle`)
//   the three rate-limit keys
//   the form's own keys after them                        (`after`)
//   the certificate, the two enclaves, the matching id    (5 keys)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::media {

struct CreateFormBase {
  std::string id;
  std::string name;
  std::string main_publisher_email;
  std::string main_advertiser_email;
  std::vector<std::string> publisher_emails;
  std::vector<std::string> advertiser_emails;
  std::vector<std::string> observer_emails;
  std::vector<std::string> agency_emails;
  // Absent numbers keep absent in the form; creation stores the defaults.
  std::optional<bool> enable_rate_limiting_on_publish_dataset;
  std::optional<std::uint32_t> rate_limit_publish_data_window_seconds;
  std::optional<std::uint32_t> rate_limit_publish_data_num_per_window;
  std::string authentication_root_certificate_pem;
  EnclaveSpecificationV0 driver_enclave_specification;
  EnclaveSpecificationV0 python_enclave_specification;
  format_types::v0::FormatType matching_id_format = format_types::v0::FormatType::String;
  std::optional<format_types::v0::HashingAlgorithm> hash_matching_id_with;

  bool operator==(const CreateFormBase&) const = default;
};

inline constexpr std::size_t kCreateFormBaseMembers = 16;

// The "modelEvaluation" key of a create form whose array form may end just
// before it: the setting then reads as absent and the reading fails at the
// next position, so the reported length is one more than the values given.
// The object form reads it as any optional key (missing or null is absent).
template <class S>
constexpr auto model_evaluation_field() {
  return json::defaulted("modelEvaluation", &S::model_evaluation);
}

// The key table of form S, whose own members are `own_members` many; `middle`
// and `after` are tuples of its own fields.
template <class S, class Middle, class After>
constexpr auto create_form_record(std::string_view name, std::size_t own_members, Middle middle,
                                  After after) {
  const auto parties = std::tuple(json::field("id", &S::id), json::field("name", &S::name),
                                  json::field("mainPublisherEmail", &S::main_publisher_email),
                                  json::field("mainAdvertiserEmail", &S::main_advertiser_email),
                                  json::field("publisherEmails", &S::publisher_emails),
                                  json::field("advertiserEmails", &S::advertiser_emails),
                                  json::field("observerEmails", &S::observer_emails),
                                  json::field("agencyEmails", &S::agency_emails));
  const auto rate_limits = std::tuple(
      json::field("enableRateLimitingOnPublishDataset", &S::enable_rate_limiting_on_publish_dataset),
      json::field("rateLimitPublishDataWindowSeconds", &S::rate_limit_publish_data_window_seconds),
      json::field("rateLimitPublishDataNumPerWindow", &S::rate_limit_publish_data_num_per_window));
  const auto enclaves_and_matching = std::tuple(
      json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
      json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
      json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
      json::field("matchingIdFormat", &S::matching_id_format),
      json::field("hashMatchingIdWith", &S::hash_matching_id_with));
  return std::apply([&](auto... fields) { return json::record<S>(name, fields...); },
                    std::tuple_cat(parties, middle, rate_limits, after, enclaves_and_matching))
      .members(kCreateFormBaseMembers + own_members);
}

}  // namespace tzr::media
