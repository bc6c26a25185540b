#pragma once
// The room, configuration and commit documents of data science v6, over the
// V6 node model. v7 keeps the configuration's sixteen keys and v6 to v8 keep
// the commit's shape and kind, each under its own names (the names show in
// reader errors), so both are templates here.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/node_models/v6/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v6 {

using data_science::shared::Participant;
using shared::NodeV6;

// Sixteen fields, all required but the secret id (absent or null: none,
// written as null). Only "enableDevelopment" of the flags reaches a compile.
template <FixedName Name>
struct BasicDataRoomConfigurationV6 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeV6> nodes;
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
  bool enable_airlock = false;

  bool operator==(const BasicDataRoomConfigurationV6&) const = default;
  static constexpr auto json_schema() {
    using S = BasicDataRoomConfigurationV6;
    return json::record(
        Name.view(), json::field("id", &S::id), json::field("title", &S::title),
        json::field("description", &S::description), json::field("participants", &S::participants),
        json::field("nodes", &S::nodes), json::field("enableDevelopment", &S::enable_development),
        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
        json::field("enclaveSpecifications", &S::enclave_specifications),
        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64),
        json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
        json::field("enableTestDatasets", &S::enable_test_datasets),
        json::field("enablePostWorker", &S::enable_post_worker),
        json::field("enableSqliteWorker", &S::enable_sqlite_worker),
        json::field("enableSafePythonWorkerStacktrace", &S::enable_safe_python_worker_stacktrace),
        json::field("enableAllowEmptyFilesInValidation",
                    &S::enable_allow_empty_files_in_validation),
        json::field("enableAirlock", &S::enable_airlock));
  }
};

// The commit kind of v6 to v8: one node of the V6 model, its analysts and the
// enclave specifications the commit brings.
using AddComputationCommitV6 =
    data_science::shared::BasicAddComputationCommit<"AddComputationCommitV6", NodeV6>;
using DataScienceCommitKindV6 =
    data_science::shared::BasicCommitKind<"DataScienceCommitKindV6", AddComputationCommitV6>;

// The commit of one version from v6 to v8; the name shows in reader errors,
// the written form is the same for all three.
template <FixedName Name>
using BasicDataScienceCommitV6 =
    data_science::shared::BasicDataScienceCommit<Name, DataScienceCommitKindV6>;

using DataScienceDataRoomConfigurationV6 =
    BasicDataRoomConfigurationV6<"DataScienceDataRoomConfigurationV6">;
using DataScienceCommitV6 = BasicDataScienceCommitV6<"DataScienceCommitV6">;
using InteractiveDataScienceDataRoomV6 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV6", DataScienceDataRoomConfigurationV6, DataScienceCommitV6>;
using DataScienceDataRoomV6 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV6", DataScienceDataRoomConfigurationV6,
                                        InteractiveDataScienceDataRoomV6>;

}  // namespace tzr::data_science::v6
