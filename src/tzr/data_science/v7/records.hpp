#pragma once
// The room, configuration and commit documents of data science v7: v6's
// shapes over the V6 node model under v7's names (the names show in reader
// errors).

#include <type_traits>
#include <utility>

#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/v6/records.hpp"

namespace tzr::data_science::v7 {

using v6::AddComputationCommitV6;
using v6::DataScienceCommitKindV6;
using v6::shared::NodeV6;

using DataScienceDataRoomConfigurationV7 =
    v6::BasicDataRoomConfigurationV6<"DataScienceDataRoomConfigurationV7">;
using DataScienceCommitV7 = v6::BasicDataScienceCommitV6<"DataScienceCommitV7">;
using InteractiveDataScienceDataRoomV7 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV7", DataScienceDataRoomConfigurationV7, DataScienceCommitV7>;
using DataScienceDataRoomV7 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV7", DataScienceDataRoomConfigurationV7,
                                        InteractiveDataScienceDataRoomV7>;

// A configuration of the sixteen keys that v6 introduced, as the next
// version's record: each of them carries over, every node through
// `step_node` in order. A key the next version adds after them, v8's
// force-Spark switch, starts off; so does v9's, which the step into v9 does
// not carry over.
template <class Next, class Configuration, class NodeStep>
Next step_configuration(Configuration configuration, NodeStep&& step_node) {
  Next next{};
  next.id = std::move(configuration.id);
  next.title = std::move(configuration.title);
  next.description = std::move(configuration.description);
  next.participants = std::move(configuration.participants);
  if constexpr (std::is_same_v<std::remove_cvref_t<NodeStep>,
                               std::remove_cvref_t<decltype(data_science::shared::unchanged)>>) {
    // The same node model: the list moves whole, no node is touched.
    next.nodes = std::move(configuration.nodes);
  } else {
    next.nodes.reserve(configuration.nodes.size());
    for (auto& node : configuration.nodes) next.nodes.push_back(step_node(std::move(node)));
  }
  next.enable_development = configuration.enable_development;
  next.enclave_root_certificate_pem = std::move(configuration.enclave_root_certificate_pem);
  next.enclave_specifications = std::move(configuration.enclave_specifications);
  next.dcr_secret_id_base64 = std::move(configuration.dcr_secret_id_base64);
  next.enable_serverside_wasm_validation = configuration.enable_serverside_wasm_validation;
  next.enable_test_datasets = configuration.enable_test_datasets;
  next.enable_post_worker = configuration.enable_post_worker;
  next.enable_sqlite_worker = configuration.enable_sqlite_worker;
  next.enable_safe_python_worker_stacktrace = configuration.enable_safe_python_worker_stacktrace;
  next.enable_allow_empty_files_in_validation =
      configuration.enable_allow_empty_files_in_validation;
  next.enable_airlock = configuration.enable_airlock;
  return next;
}

}  // namespace tzr::data_science::v7
