#pragma once
// The stored data lab document, its create form, and the operations on it.
//
// JSON: {"v0":{"features":[...],"provides":{"optional":[...],"required":[...]},
//              "compute":{"vN":{...}}|null}}
// The envelope's version ("v0") is independent of the compute version (v0 to
// v10). The compute is read leniently: a value this build cannot read (a later
// version, a damaged record, null) becomes Unknown, written back as null; such
// a lab still answers its features and the compatibility tests, and refuses
// to compile or to take new enclave specifications.
//
// A lab's behaviour is fixed at creation: the version of its compute record,
// its feature list and its provided flags. Compilers ask the stored lists,
// never the creating version.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/audience_builder/data_room.hpp"
#include "tzr/data_lab/versions.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::data_lab::compiler {

struct DataLabCompute {
  ComputeVariant value;

  bool operator==(const DataLabCompute&) const = default;
  static constexpr auto json_schema() {
    return version_envelope("DataLabCompute", &DataLabCompute::value);
  }
};

// A known compute, or Unknown (the unreadable value is not kept).
using DataLabComputeOrUnknown = json::Lenient<DataLabCompute>;

struct DataLabV0 {
  std::vector<std::string> features;
  feature::Requirements provides;
  DataLabComputeOrUnknown compute;

  bool operator==(const DataLabV0&) const = default;
  static constexpr auto json_schema() {
    using S = DataLabV0;
    return json::record("DataLabV0", json::field("features", &S::features),
                        json::field("provides", &S::provides), json::field("compute", &S::compute));
  }
};

struct DataLab {
  std::variant<DataLabV0> value;

  DataLabV0& inner() { return std::get<0>(value); }
  const DataLabV0& inner() const { return std::get<0>(value); }

  bool operator==(const DataLab&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("DataLab", &DataLab::value, json::newtype<DataLabV0>("v0"));
  }
};

struct CreateDataLab {
  CreateVariant value;

  static constexpr auto json_schema() {
    return version_envelope("CreateDataLab", &CreateDataLab::value);
  }
};

// Reading and writing whole texts; reading failures are json::Error.
DataLab read_data_lab_json(std::string_view text);
CreateDataLab read_create_data_lab_json(std::string_view text);
std::string write_data_lab_json(const DataLab& lab);

// ---- operations (failures are CompileError) ---------------------------------------

// The lab of a create form: its features and provided flags follow from the
// form's version and flags; the compute record keeps the form's version.
DataLab new_data_lab(CreateDataLab form);
std::string create_data_lab_serialized(std::string_view input);

proto::data_room::DataRoom compile_data_lab(const DataLab& lab);
// The same room written as it is built: the bytes encode_data_room gives for
// compile_data_lab's room, with the same refusals.
proto::EncodedBytes compile_data_lab_encoded(const DataLab& lab);
// The compiled room of a stored lab's text, length-delimited.
proto::EncodedBytes compile_data_lab_serialized(std::string_view input);
// The stored feature list, as stored.
std::vector<std::string> get_data_lab_features_serialized(std::string_view input);

// Replaces the two enclave specifications and the root certificate of the
// lab's compute record, whatever its version; nothing else changes.
DataLab update_enclave_specifications(DataLab lab, EnclaveSpecification driver_spec,
                                      EnclaveSpecification python_spec,
                                      std::string root_certificate_pem);
std::string update_enclave_specifications_serialized(std::string_view data_lab,
                                                     std::string_view driver_spec,
                                                     std::string_view python_spec,
                                                     std::string_view root_certificate_pem);

// Whether the room accepts what the lab provides, and the lab's required
// flags are all acknowledged by the room.
bool is_compatible_with_media_insights_dcr(const DataLab& lab,
                                           const media_insights::data_room::MediaInsightsDcr& dcr);
bool is_data_lab_compatible_with_media_insights_dcr_serialized(std::string_view serialized_data_lab,
                                                               std::string_view serialized_mi_dcr);
// Audience builder rooms state their needs as media insights rooms do.
bool is_compatible_with_ab_media_dcr(const DataLab& lab,
                                     const audience_builder::data_room::AbMediaDcr& dcr);
bool is_data_lab_compatible_with_ab_media_dcr_serialized(std::string_view serialized_data_lab,
                                                         std::string_view serialized_ab_media_dcr);
// Lookalike rooms state their needs as two flat flag lists: the lab must
// provide every flag the room requires, and the room must know (as optional
// or required) every flag the lab requires. Fails only when the room's
// requirements cannot be derived (a legacy room's matching-id format).
bool is_data_lab_compatible_with_lookalike_media_dcr_serialized(std::string_view serialized_data_lab,
                                                                std::string_view serialized_lm_dcr);

}  // namespace tzr::data_lab::compiler
