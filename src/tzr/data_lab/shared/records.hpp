#pragma once
// The records of a data lab that every compute version shares in shape:
//
//   ComputeRecord<Name>   the stored compute record, nine keys; every version
//                         v0 to v10 has one, differing only in the name its
//                         reader errors use ("struct DataLabComputeV7", ...)
//   CreateForm<Name, G>   the create form; its keys depend on the form's
//                         generation G (v0/v1, v2/v3, v4 to v6, v7 to v10)
//
// A create form's dataset and option flags are not stored in the compute
// record: creation turns them into the lab's features and provided flags.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tzr/core/fixed_name.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_lab::shared {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;

template <FixedName Name>
struct ComputeRecord {
  std::string id;
  std::string name;
  std::string publisher_email;
  std::uint64_t num_embeddings = 0;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> matching_id_hashing_algorithm;
  std::string authentication_root_certificate_pem;
  EnclaveSpecification driver_enclave_specification;
  EnclaveSpecification python_enclave_specification;

  bool operator==(const ComputeRecord&) const = default;
  static constexpr auto json_schema() {
    using S = ComputeRecord;
    return json::record(
        Name.view(), json::field("id", &S::id), json::field("name", &S::name),
        json::field("publisherEmail", &S::publisher_email),
        json::field("numEmbeddings", &S::num_embeddings),
        json::field("matchingIdFormat", &S::matching_id_format),
        json::field("matchingIdHashingAlgorithm", &S::matching_id_hashing_algorithm),
        json::field("authenticationRootCertificatePem", &S::authentication_root_certificate_pem),
        json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
        json::field("pythonEnclaveSpecification", &S::python_enclave_specification));
  }
};

// Which keys a create form has.
enum class FormGeneration {
  NoSegmentsFlag,  // v0, v1: segments are always provided
  SegmentsFlag,    // v2, v3: "hasSegments" after "publisherEmail"
  SparkFlag,       // v4 to v6: then "forceSparkValidation" at the end, false when missing
  DropRowsFlag,    // v7 to v10: both flags at the end, defaulted
};

struct DefaultTrue {
  constexpr bool operator()() const { return true; }
};

template <FixedName Name, FormGeneration G>
struct CreateForm {
  std::string id;
  std::string name;
  std::string publisher_email;
  bool has_segments = true;
  bool has_demographics = false;
  bool has_embeddings = false;
  std::uint64_t num_embeddings = 0;
  FormatType matching_id_format = FormatType::String;
  std::optional<HashingAlgorithm> matching_id_hashing_algorithm;
  std::string authentication_root_certificate_pem;
  EnclaveSpecification driver_enclave_specification;
  EnclaveSpecification python_enclave_specification;
  bool force_spark_validation = false;
  bool drop_invalid_rows = false;

  static constexpr FormGeneration generation = G;

  static constexpr auto json_schema() {
    using S = CreateForm;
    // The keys every generation has, with the segments flag (if any) after
    // "publisherEmail" and the generation's trailing flags at the end.
    constexpr auto table = [](auto segments, auto... trailing) {
      return std::apply(
          [&](auto... segments_flag) {
            return json::record(
                Name.view(), json::field("id", &S::id), json::field("name", &S::name),
                json::field("publisherEmail", &S::publisher_email), segments_flag...,
                json::field("hasDemographics", &S::has_demographics),
                json::field("hasEmbeddings", &S::has_embeddings),
                json::field("numEmbeddings", &S::num_embeddings),
                json::field("matchingIdFormat", &S::matching_id_format),
                json::field("matchingIdHashingAlgorithm", &S::matching_id_hashing_algorithm),
                json::field("authenticationRootCertificatePem",
                            &S::authentication_root_certificate_pem),
                json::field("driverEnclaveSpecification", &S::driver_enclave_specification),
                json::field("pythonEnclaveSpecification", &S::python_enclave_specification),
                trailing...);
          },
          segments);
    };
    constexpr auto segments = std::tuple(json::field("hasSegments", &S::has_segments));
    if constexpr (G == FormGeneration::NoSegmentsFlag) {
      return table(std::tuple()).skips(&S::has_segments, &S::force_spark_validation,
                                       &S::drop_invalid_rows);
    } else if constexpr (G == FormGeneration::SegmentsFlag) {
      return table(segments).skips(&S::force_spark_validation, &S::drop_invalid_rows);
    } else if constexpr (G == FormGeneration::SparkFlag) {
      return table(segments, json::defaulted("forceSparkValidation", &S::force_spark_validation))
          .skips(&S::drop_invalid_rows);
    } else {
      return table(segments, json::defaulted("forceSparkValidation", &S::force_spark_validation),
                   json::defaulted("dropInvalidRows", &S::drop_invalid_rows, DefaultTrue{}));
    }
  }
};

}  // namespace tzr::data_lab::shared
