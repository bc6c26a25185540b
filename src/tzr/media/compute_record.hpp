#pragma once
// The compute records that media insights (v0 to v5) and audience builder
// (v0 to v6) rooms keep in their stored documents. Versions share two key
// tables, so the records are two templates that differ only in the name their
// reader errors use ("struct MediaInsightsComputeV5", "... with 17 elements"):
//
//   ComputeRecord<Name>                       17 keys, with "dataPartnerEmails"
//   ComputeRecordWithoutDataPartners<Name>    16 keys (media insights v0 and v1)
//
// They are read from the document's buffered compute value (see
// media/lenient_compute.hpp); reading them from text accepts the same inputs.
// The two rate-limit numbers default to 604800 (seven days) and 10 when
// absent, also at the end of the array form; a null there is refused, except
// by the records that read it as the default (`NullRateLimits::Default`,
// audience builder v3 and v4). Written with all keys in table order, absent
// optional values as null.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::media {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;

inline constexpr std::uint32_t kDefaultRateLimitWindowSeconds = 604800;
inline constexpr std::uint32_t kDefaultRateLimitNumPerWindow = 10;

struct DefaultWindowSeconds {
  constexpr std::uint32_t operator()() const { return kDefaultRateLimitWindowSeconds; }
};
struct DefaultNumPerWindow {
  constexpr std::uint32_t operator()() const { return kDefaultRateLimitNumPerWindow; }
};

// A rate-limit number that reads null as its default, written as the number.
template <class Make>
struct NullAsDefault {
  template <class Src>
  static std::uint32_t read(Src& src) {
    if (src.read_null_if_present()) return Make{}();
    return json::Codec<std::uint32_t>::read(src);
  }
  static void write(json::Writer& w, std::uint32_t value) {
    json::Codec<std::uint32_t>::write(w, value);
  }
};

// What a stored null rate limit means: refused, or the default.
enum class NullRateLimits { Refused, Default };

// Records without data partners keep the member (always none) but neither
// read nor write its key, so that one definition serves both tables.
template <FixedName Name, bool WithDataPartners = true,
          NullRateLimits NullLimits = NullRateLimits::Refused>
struct ComputeRecord {
  std::string id;
  std::string name;
  std::string main_publisher_email;
  std::string main_advertiser_email;
  std::vector<std::string> publisher_emails;
  std::vector<std::string> advertiser_emails;
  std::vector<std::string> observer_emails;
  std::vector<std::string> agency_emails;
  std::optional<std::vector<std::string>> data_partner_emails;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> hash_matching_id_with;
  std::optional<ModelEvaluationConfig> model_evaluation;
  std::string authentication_root_certificate_pem;
  EnclaveSpecificationV0 driver_enclave_specification;
  EnclaveSpecificationV0 python_enclave_specification;
  std::uint32_t rate_limit_publish_data_window_seconds = kDefaultRateLimitWindowSeconds;
  std::uint32_t rate_limit_publish_data_num_per_window = kDefaultRateLimitNumPerWindow;

  bool operator==(const ComputeRecord&) const = default;
  static constexpr auto json_schema() {
    using S = ComputeRecord;
    // The table with the data partners' entry, if any, at position 9.
    constexpr auto table = [](auto... data_partners) {
      return json::record(
          Name.view(), json::field("id", &S::id), json::field("name", &S::name),
          json::field("mainPublisherEmail", &S::main_publisher_email),
          json::field("mainAdvertiserEmail", &S::main_advertiser_email),
          json::field("publisherEmails", &S::publisher_emails),
          json::field("advertiserEmails", &S::advertiser_emails),
          json::field("observerEmails", &S::observer_emails),
          json::field("agencyEmails", &S::agency_emails), data_partners...,
          json::field("matchingIdFormat", &S::matching_id_format),
          json::field("hashMatchingIdWith", &S::hash_matching_id_with),
          json::field("modelEvaluation", &S::model_evaluation),
          json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
          json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
          json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
          rate_limit<DefaultWindowSeconds>("rateLimitPublishDataWindowSeconds",
                                           &S::rate_limit_publish_data_window_seconds),
          rate_limit<DefaultNumPerWindow>("rateLimitPublishDataNumPerWindow",
                                          &S::rate_limit_publish_data_num_per_window));
    };
    if constexpr (WithDataPartners) {
      return table(json::field("dataPartnerEmails", &S::data_partner_emails));
    } else {
      return table().skips(&S::data_partner_emails);
    }
  }
  template <class Make>
  static constexpr auto rate_limit(std::string_view key, std::uint32_t ComputeRecord::*member) {
    const auto field = json::defaulted(key, member, Make{});
    if constexpr (NullLimits == NullRateLimits::Default) {
      return field.template with<NullAsDefault<Make>>();
    } else {
      return field;
    }
  }
};

template <FixedName Name>
using ComputeRecordWithoutDataPartners = ComputeRecord<Name, false>;
// The records that read a null rate limit as its default.
template <FixedName Name>
using ComputeRecordNullLimitsDefault = ComputeRecord<Name, true, NullRateLimits::Default>;

// One version step of an upgrade: every field moves under the same key with
// the same value. A record without data partners gains none.
template <class To, class From>
To carry_over(From from) {
  To to;
  to.id = std::move(from.id);
  to.name = std::move(from.name);
  to.main_publisher_email = std::move(from.main_publisher_email);
  to.main_advertiser_email = std::move(from.main_advertiser_email);
  to.publisher_emails = std::move(from.publisher_emails);
  to.advertiser_emails = std::move(from.advertiser_emails);
  to.observer_emails = std::move(from.observer_emails);
  to.agency_emails = std::move(from.agency_emails);
  if constexpr (requires {
                  from.data_partner_emails;
                  to.data_partner_emails;
                }) {
    to.data_partner_emails = std::move(from.data_partner_emails);
  }
  to.matching_id_format = from.matching_id_format;
  to.hash_matching_id_with = from.hash_matching_id_with;
  to.model_evaluation = std::move(from.model_evaluation);
  to.authentication_root_certificate_pem = std::move(from.authentication_root_certificate_pem);
  to.driver_enclave_specification = std::move(from.driver_enclave_specification);
  to.python_enclave_specification = std::move(from.python_enclave_specification);
  to.rate_limit_publish_data_window_seconds = from.rate_limit_publish_data_window_seconds;
  to.rate_limit_publish_data_num_per_window = from.rate_limit_publish_data_num_per_window;
  return to;
}

// Appends the entry "hashMatchingIdWith" of a record being written by hand:
// "SHA256_HEX" when set, null when none.
inline void write_hash_matching_id_with_field(json::Writer& w,
                                              const std::optional<HashingAlgorithm>& algorithm) {
  w.name_key("hashMatchingIdWith");
  json::write(w, algorithm);
}

// A compute record filled from a creation form (both of the media kinds
// that keep the parties, enclaves and rate limits in these members): the
// form's values moved in, the rate limits it leaves out at their defaults,
// and its data partners when it has any (no form before they existed does).
template <class Record, class Form>
Record compute_record_of(Form&& form) {
  Record record{
      .id = std::move(form.id),
      .name = std::move(form.name),
      .main_publisher_email = std::move(form.main_publisher_email),
      .main_advertiser_email = std::move(form.main_advertiser_email),
      .publisher_emails = std::move(form.publisher_emails),
      .advertiser_emails = std::move(form.advertiser_emails),
      .observer_emails = std::move(form.observer_emails),
      .agency_emails = std::move(form.agency_emails),
      .data_partner_emails = std::nullopt,
      .matching_id_format = form.matching_id_format,
      .hash_matching_id_with = form.hash_matching_id_with,
      .model_evaluation = std::move(form.model_evaluation),
      .authentication_root_certificate_pem = std::move(form.authentication_root_certificate_pem),
      .driver_enclave_specification = std::move(form.driver_enclave_specification),
      .python_enclave_specification = std::move(form.python_enclave_specification),
      .rate_limit_publish_data_window_seconds =
          form.rate_limit_publish_data_window_seconds.value_or(kDefaultRateLimitWindowSeconds),
      .rate_limit_publish_data_num_per_window =
          form.rate_limit_publish_data_num_per_window.value_or(kDefaultRateLimitNumPerWindow)};
  if constexpr (requires { form.data_partner_emails; }) {
    record.data_partner_emails = std::move(form.data_partner_emails);
  }
  return record;
}

}  // namespace tzr::media
