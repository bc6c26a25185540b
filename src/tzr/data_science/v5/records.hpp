#pragma once
// The room, configuration and commit documents of data science v5, over the
// V2 node model: v4's fourteen keys and "enableAllowEmptyFilesInValidation";
// commits carry the v2 commit kind.

#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v2/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v5 {

using data_science::shared::Participant;
using v2::DataScienceCommitKindV2;
using v2::NodeV2;

// Fifteen fields, all required but the secret id (absent or null: none,
// written as null). Only "enableDevelopment" of the flags reaches a compile.
struct DataScienceDataRoomConfigurationV5 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeV2> nodes;
  bool enable_development = false;
  std::string enclave_root_certificate_pem;
  std::vector<EnclaveSpecification> enclave_specifications;
  std::optional<std::string> dcr_secret_id_base64;
  bool enable_serverside_wasm_validation = false;
  bool enable_test_datasets = false;
  bool enable_post_worker = false;
  bool enable_sqlite_worker = false;
  bool enable_safe_python_worker_stacktrace = false;
  bool enable_allow_empty_files_in_validation = false;

  bool operator==(const DataScienceDataRoomConfigurationV5&) const = default;
  static constexpr auto json_schema() {
    using S = DataScienceDataRoomConfigurationV5;
    return json::record(
        "DataScienceDataRoomConfigurationV5", json::field("id", &S::id),
        json::field("title", &S::title), json::field("description", &S::description),
        json::field("participants", &S::participants), json::field("nodes", &S::nodes),
        json::field("enableDevelopment", &S::enable_development),
        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
        json::field("enclaveSpecifications", &S::enclave_specifications),
        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64),
        json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
        json::field("enableTestDatasets", &S::enable_test_datasets),
        json::field("enablePostWorker", &S::enable_post_worker),
        json::field("enableSqliteWorker", &S::enable_sqlite_worker),
        json::field("enableSafePythonWorkerStacktrace", &S::enable_safe_python_worker_stacktrace),
        json::field("enableAllowEmptyFilesInValidation",
                    &S::enable_allow_empty_files_in_validation));
  }
};

using DataScienceCommitV5 =
    data_science::shared::BasicDataScienceCommit<"DataScienceCommitV5", DataScienceCommitKindV2>;
using InteractiveDataScienceDataRoomV5 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV5", DataScienceDataRoomConfigurationV5, DataScienceCommitV5>;
using DataScienceDataRoomV5 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV5", DataScienceDataRoomConfigurationV5,
                                        InteractiveDataScienceDataRoomV5>;

}  // namespace tzr::data_science::v5
