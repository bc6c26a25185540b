#pragma once
// The room, configuration and commit documents of data science v9, over the
// V9 node model. Versions v10 to v13 have the same shapes under their own
// names (the names show in reader errors), so the configuration is a
// template here; every version's commit uses the v9 commit kind.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v9/shared/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v9 {

using data_science::shared::Participant;
using shared::NodeV9;

// Seventeen fields; only the last may be left out (it reads as false), and an
// absent secret id is written as null.
template <FixedName Name>
struct BasicDataRoomConfigurationV9 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeV9> nodes;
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
  bool enable_force_spark_validation = false;

  bool operator==(const BasicDataRoomConfigurationV9&) const = default;
  static constexpr auto json_schema() {
    using S = BasicDataRoomConfigurationV9;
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
        json::field("enableAirlock", &S::enable_airlock),
        json::defaulted("enableForceSparkValidation", &S::enable_force_spark_validation));
  }
};

using AddComputationCommitV9 =
    data_science::shared::BasicAddComputationCommit<"AddComputationCommitV9", NodeV9>;
using DataScienceCommitKindV9 =
    data_science::shared::BasicCommitKind<"DataScienceCommitKindV9", AddComputationCommitV9>;

// The commit of one version from v9 on; the name shows in reader errors.
template <FixedName Name>
using BasicDataScienceCommitV9 =
    data_science::shared::BasicDataScienceCommit<Name, DataScienceCommitKindV9>;

using DataScienceDataRoomConfigurationV9 =
    BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV9">;
using DataScienceCommitV9 = BasicDataScienceCommitV9<"DataScienceCommitV9">;
using InteractiveDataScienceDataRoomV9 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV9", DataScienceDataRoomConfigurationV9, DataScienceCommitV9>;
using DataScienceDataRoomV9 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV9", DataScienceDataRoomConfigurationV9,
                                        InteractiveDataScienceDataRoomV9>;

}  // namespace tzr::data_science::v9
