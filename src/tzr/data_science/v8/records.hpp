#pragma once
// The room, configuration and commit documents of data science v8: v7's
// documents with the force-Spark key after the sixteen. Rooms from v9 on
// keep the seventeen keys over their own node model, so the configuration is
// a template here.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v7/records.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v8 {

using data_science::shared::Participant;
using v6::shared::NodeV6;
using v7::AddComputationCommitV6;
using v7::DataScienceCommitKindV6;

// Seventeen fields; only the last may be left out (it reads as false), and an
// absent secret id is written as null. Of the flags, "enableDevelopment" and
// "enableForceSparkValidation" reach a compile; the others are carried.
template <FixedName Name, class NodeT>
struct BasicDataRoomConfigurationV8 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeT> nodes;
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

  bool operator==(const BasicDataRoomConfigurationV8&) const = default;
  static constexpr auto json_schema() {
    using S = BasicDataRoomConfigurationV8;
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

using DataScienceDataRoomConfigurationV8 =
    BasicDataRoomConfigurationV8<"DataScienceDataRoomConfigurationV8", NodeV6>;
using DataScienceCommitV8 = v6::BasicDataScienceCommitV6<"DataScienceCommitV8">;
using InteractiveDataScienceDataRoomV8 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV8", DataScienceDataRoomConfigurationV8, DataScienceCommitV8>;
using DataScienceDataRoomV8 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV8", DataScienceDataRoomConfigurationV8,
                                        InteractiveDataScienceDataRoomV8>;

}  // namespace tzr::data_science::v8
