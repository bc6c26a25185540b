#pragma once
// The room, configuration and commit documents of data science v2, over the
// V2 node model; only the configuration is a new record.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tzr/data_science/node_models/v2/model.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/records.hpp"

namespace tzr::data_science::v2 {


using AddComputationCommitV2 = shared::BasicAddComputationCommit<"AddComputationCommitV2", NodeV2>;
using DataScienceCommitKindV2 =
    shared::BasicCommitKind<"DataScienceCommitKindV2", AddComputationCommitV2>;
using DataScienceCommitV2 =
    shared::BasicDataScienceCommit<"DataScienceCommitV2", DataScienceCommitKindV2>;

struct DataScienceDataRoomConfigurationV2 {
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

  bool operator==(const DataScienceDataRoomConfigurationV2&) const = default;
  // The thirteen keys in order; later configurations that add keys after
  // them (v3 to v5) read these first.
  static constexpr auto json_fields() {
    using S = DataScienceDataRoomConfigurationV2;
    return std::make_tuple(
        json::field("id", &S::id), json::field("title", &S::title),
        json::field("description", &S::description), json::field("participants", &S::participants),
        json::field("nodes", &S::nodes), json::field("enableDevelopment", &S::enable_development),
        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
        json::field("enclaveSpecifications", &S::enclave_specifications),
        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64),
        json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
        json::field("enableTestDatasets", &S::enable_test_datasets),
        json::field("enablePostWorker", &S::enable_post_worker),
        json::field("enableSqliteWorker", &S::enable_sqlite_worker));
  }
  static constexpr auto json_schema() {
    return std::apply(
        [](auto... fields) {
          return json::record("DataScienceDataRoomConfigurationV2", fields...);
        },
        json_fields());
  }
};

using InteractiveDataScienceDataRoomV2 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV2",
                                     DataScienceDataRoomConfigurationV2, DataScienceCommitV2>;
using DataScienceDataRoomV2 =
    shared::BasicDataRoom<"DataScienceDataRoomV2", DataScienceDataRoomConfigurationV2,
                          InteractiveDataScienceDataRoomV2>;

}  // namespace tzr::data_science::v2
