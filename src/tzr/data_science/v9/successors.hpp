#pragma once
// The versions after v9 over its node model, v10 to v13. Their documents are
// v9's template under each version's names, and the step into each of them
// changes nothing but the version: every field moves into the next version's
// types as it is.

#include <utility>
#include <variant>

#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v9 {

template <class To, FixedName From>
To renamed(BasicDataRoomConfigurationV9<From> configuration) {
  return {
      .id = std::move(configuration.id),
      .title = std::move(configuration.title),
      .description = std::move(configuration.description),
      .participants = std::move(configuration.participants),
      .nodes = std::move(configuration.nodes),
      .enable_development = configuration.enable_development,
      .enclave_root_certificate_pem = std::move(configuration.enclave_root_certificate_pem),
      .enclave_specifications = std::move(configuration.enclave_specifications),
      .dcr_secret_id_base64 = std::move(configuration.dcr_secret_id_base64),
      .enable_serverside_wasm_validation = configuration.enable_serverside_wasm_validation,
      .enable_test_datasets = configuration.enable_test_datasets,
      .enable_post_worker = configuration.enable_post_worker,
      .enable_sqlite_worker = configuration.enable_sqlite_worker,
      .enable_safe_python_worker_stacktrace = configuration.enable_safe_python_worker_stacktrace,
      .enable_allow_empty_files_in_validation =
          configuration.enable_allow_empty_files_in_validation,
      .enable_airlock = configuration.enable_airlock,
      .enable_force_spark_validation = configuration.enable_force_spark_validation};
}

// A room of one of these versions as the room of the next: its configuration
// (or initial configuration), its commits in order and its automerge switch.
template <class NextRoom, class Room>
NextRoom renamed_room(Room room) {
  using Alternatives = decltype(NextRoom::value);
  using NextConfiguration = std::variant_alternative_t<0, Alternatives>;
  using NextCommit =
      typename decltype(std::variant_alternative_t<1, Alternatives>::commits)::value_type;
  namespace ds = data_science::shared;
  return ds::upgrade_room<NextRoom>(
      std::move(room),
      [](auto configuration) { return renamed<NextConfiguration>(std::move(configuration)); },
      [](auto commit) { return ds::upgrade_commit<NextCommit>(std::move(commit), ds::unchanged); });
}

// A version after v9, its documents named by `Suffix`: the compiles of its
// node compiler over them, and the step from the version before it. Never
// fails.
template <FixedName Suffix, auto compile_node, class Previous>
struct SuccessorVersion
    : data_science::shared::PinnedVersion<NodeModelOver<compile_node>,
                                          typename SuccessorDocuments<Suffix>::Room,
                                          typename SuccessorDocuments<Suffix>::Commit> {
  using Room = typename SuccessorDocuments<Suffix>::Room;
  static Room upgrade(typename Previous::Room room) { return renamed_room<Room>(std::move(room)); }
};

}  // namespace tzr::data_science::v9
