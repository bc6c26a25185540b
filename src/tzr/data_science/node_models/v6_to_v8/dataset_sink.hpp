#pragma once
// The records of dataset sinks (a node that stores another node's result as
// an encrypted dataset) and of previews (a node that releases another node's
// result under a byte quota). The V6 and V9 node models carry them alike.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/json/codec.hpp"

namespace tzr::data_science::v6::shared {

struct PreviewComputationNode {
  std::string dependency;
  std::uint64_t quota_bytes = 0;

  bool operator==(const PreviewComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = PreviewComputationNode;
    return json::record("PreviewComputationNode", json::field("dependency", &S::dependency),
                        json::field("quotaBytes", &S::quota_bytes));
  }
};

// Which files of a zip archive are stored: all of them, or those named, in
// order (repeats kept).
struct ZipInputDataType {
  struct All {
    bool operator==(const All&) const = default;
  };
  std::variant<All, std::vector<std::string>> value;

  bool operator==(const ZipInputDataType&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ZipInputDataType", &ZipInputDataType::value,
                        json::empty_tuple<All>("all", "All"),
                        json::newtype<std::vector<std::string>>("files"));
  }
};

// How the dependency's result is taken: as it is, or as a zip archive.
struct InputDataType {
  struct Raw {
    bool operator==(const Raw&) const = default;
  };
  std::variant<Raw, ZipInputDataType> value;

  bool operator==(const InputDataType&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("InputDataType", &InputDataType::value,
                        json::empty_tuple<Raw>("raw", "Raw"),
                        json::newtype<ZipInputDataType>("zip"));
  }
};

struct DatasetSinkInput {
  std::string dependency;  // the id of the node whose result is stored
  std::string dataset_name;
  InputDataType input_data_type;

  bool operator==(const DatasetSinkInput&) const = default;
  static constexpr auto json_schema() {
    using S = DatasetSinkInput;
    return json::record("DatasetSinkInput", json::field("dependency", &S::dependency),
                        json::field("datasetName", &S::dataset_name),
                        json::field("inputDataType", &S::input_data_type));
  }
};

struct DatasetSinkEncryptionKeyDependency {
  std::string dependency;  // the id of the node whose result is the key
  bool is_key_hex_encoded = false;

  bool operator==(const DatasetSinkEncryptionKeyDependency&) const = default;
  static constexpr auto json_schema() {
    using S = DatasetSinkEncryptionKeyDependency;
    return json::record("DatasetSinkEncryptionKeyDependency",
                        json::field("dependency", &S::dependency),
                        json::field("isKeyHexEncoded", &S::is_key_hex_encoded));
  }
};

struct DatasetSinkComputationNode {
  DatasetSinkInput input;
  DatasetSinkEncryptionKeyDependency encryption_key_dependency;
  std::string specification_id;
  // Handed to the worker unchanged; absent is written as null, unlike "".
  std::optional<std::string> dataset_import_id;

  bool operator==(const DatasetSinkComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = DatasetSinkComputationNode;
    return json::record("DatasetSinkComputationNode", json::field("input", &S::input),
                        json::field("encryptionKeyDependency", &S::encryption_key_dependency),
                        json::field("specificationId", &S::specification_id),
                        json::field("datasetImportId", &S::dataset_import_id));
  }
};

}  // namespace tzr::data_science::v6::shared
