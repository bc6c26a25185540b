#pragma once
// The room, configuration and commit documents of data science v7, over the
// V6 node model. The configuration has the sixteen keys that v6 introduced
// (its record serves the later versions too); the commit carries the add-computation kind of the V6 node model, which v6
// to v8 share (their commits differ only in the name reader errors show).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v6/shared/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v7 {

using data_science::shared::Participant;
using v6::shared::NodeV6;

// Whether a configuration has the force-Spark key after the sixteen that v6
// introduced (v8 on); where it has, the key may be left out and reads as off.
enum class ForceSparkKey { Absent, Defaulted };

// The configuration of rooms from v7 on, over the version's node model. Only
// the secret id and the force-Spark key may be left out; an absent secret id
// is written as null. The flags after the secret id are carried with the
// document: of them, only force-Spark changes what a room compiles to.
// Without the key, the force-Spark member is neither read nor written and
// stays off.
template <FixedName Name, class NodeT, ForceSparkKey Key>
struct BasicDataRoomConfiguration {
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

  bool operator==(const BasicDataRoomConfiguration&) const = default;
  static constexpr auto json_schema() {
    using S = BasicDataRoomConfiguration;
    auto keys = [](auto... more) {
      return json::record(
          Name.view(), json::field("id", &S::id), json::field("title", &S::title),
          json::field("description", &S::description),
          json::field("participants", &S::participants), json::field("nodes", &S::nodes),
          json::field("enableDevelopment", &S::enable_development),
          json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
          json::field("enclaveSpecifications", &S::enclave_specifications),
          json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64),
          json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
          json::field("enableTestDatasets", &S::enable_test_datasets),
          json::field("enablePostWorker", &S::enable_post_worker),
          json::field("enableSqliteWorker", &S::enable_sqlite_worker),
          json::field("enableSafePythonWorkerStacktrace",
                      &S::enable_safe_python_worker_stacktrace),
          json::field("enableAllowEmptyFilesInValidation",
                      &S::enable_allow_empty_files_in_validation),
          json::field("enableAirlock", &S::enable_airlock), more...);
    };
    if constexpr (Key == ForceSparkKey::Defaulted) {
      return keys(
          json::defaulted("enableForceSparkValidation", &S::enable_force_spark_validation));
    } else {
      return keys().skips(&S::enable_force_spark_validation);
    }
  }
};

// A configuration as the next version's record: every key carries over, each
// node through `step_node` (in order), and the force-Spark switch is off
// whatever it was: the step into v8 introduces it, the step into v9 resets it.
template <class Next, FixedName Name, class NodeT, ForceSparkKey Key, class NodeStep>
Next step_configuration(BasicDataRoomConfiguration<Name, NodeT, Key> configuration,
                        NodeStep&& step_node) {
  Next next{.id = std::move(configuration.id),
            .title = std::move(configuration.title),
            .description = std::move(configuration.description),
            .participants = std::move(configuration.participants),
            .nodes = {},
            .enable_development = configuration.enable_development,
            .enclave_root_certificate_pem = std::move(configuration.enclave_root_certificate_pem),
            .enclave_specifications = std::move(configuration.enclave_specifications),
            .dcr_secret_id_base64 = std::move(configuration.dcr_secret_id_base64),
            .enable_serverside_wasm_validation = configuration.enable_serverside_wasm_validation,
            .enable_test_datasets = configuration.enable_test_datasets,
            .enable_post_worker = configuration.enable_post_worker,
            .enable_sqlite_worker = configuration.enable_sqlite_worker,
            .enable_safe_python_worker_stacktrace =
                configuration.enable_safe_python_worker_stacktrace,
            .enable_allow_empty_files_in_validation =
                configuration.enable_allow_empty_files_in_validation,
            .enable_airlock = configuration.enable_airlock,
            .enable_force_spark_validation = false};
  next.nodes.reserve(configuration.nodes.size());
  for (auto& node : configuration.nodes) next.nodes.push_back(step_node(std::move(node)));
  return next;
}

// The commit kind of the V6 node model (the same types as v6's own).
using AddComputationCommitV6 =
    data_science::shared::BasicAddComputationCommit<"AddComputationCommitV6", NodeV6>;
using DataScienceCommitKindV6 =
    data_science::shared::BasicCommitKind<"DataScienceCommitKindV6", AddComputationCommitV6>;

// A commit of a room on the V6 node model; the name shows in reader errors.
template <FixedName Name>
using BasicDataScienceCommitV6 =
    data_science::shared::BasicDataScienceCommit<Name, DataScienceCommitKindV6>;

using DataScienceDataRoomConfigurationV7 =
    BasicDataRoomConfiguration<"DataScienceDataRoomConfigurationV7", NodeV6, ForceSparkKey::Absent>;
using DataScienceCommitV7 = BasicDataScienceCommitV6<"DataScienceCommitV7">;
using InteractiveDataScienceDataRoomV7 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV7", DataScienceDataRoomConfigurationV7, DataScienceCommitV7>;
using DataScienceDataRoomV7 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV7", DataScienceDataRoomConfigurationV7,
                                        InteractiveDataScienceDataRoomV7>;

}  // namespace tzr::data_science::v7
