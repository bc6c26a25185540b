/*
 * Turns v5 rooms and commits into their v6 form by moving values out of the old documents. Nodes
 * are the part whose shape changes, and the room's configuration and its commits both send theirs
 * through the same node conversion, so a node comes out alike wherever it was stored.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>
#include <variant>

#include "tzr/data_science/v6/data_room.hpp"

namespace tzr::data_science::v6 {

namespace {

// The same node, analysts and specifications under the V6 kind.
DataScienceCommitKindV6 upgrade_kind(v2::DataScienceCommitKindV2 kind) {
  // Index 0 is the add-computation change; std::get would throw std::bad_variant_access for
  // another alternative.
  auto& change = std::get<0>(kind.value);
  return DataScienceCommitKindV6{
      AddComputationCommitV6{.node = v6::upgrade(std::move(change.node)),
                             .analysts = std::move(change.analysts),
                             .enclave_specifications = std::move(change.enclave_specifications)}};
}

}  // namespace

// The id and name are moved out first, which leaves node.kind intact for the branch below.
NodeV6 upgrade(v2::NodeV2 node) {
  NodeV6 out{.id = std::move(node.id), .name = std::move(node.name), .kind = {}};
  if (auto* leaf = std::get_if<v2::LeafNodeV2>(&node.kind.value)) {
    // A leaf keeps its V2 record whole.
    out.kind.value = std::move(*leaf);
  } else {
    // Whichever computation alternative is held is moved, unaltered, one level deeper into
    // ComputationNodeV6's own kind.
    out.kind.value =
        std::visit([](auto&& kind) { return shared::ComputationNodeV6{.kind = {std::move(kind)}}; },
                   std::move(std::get<v2::ComputationNodeV2>(node.kind.value).kind.value));
  }
  return out;
}

DataScienceCommitV6 upgrade(v5::DataScienceCommitV5 commit) {
  return ds::upgrade_commit<DataScienceCommitV6>(
      std::move(commit),
      [](v2::DataScienceCommitKindV2 kind) { return upgrade_kind(std::move(kind)); });
}

DataScienceDataRoomV6 Version::upgrade(v5::DataScienceDataRoomV5 room) {
  return ds::upgrade_room<DataScienceDataRoomV6>(
      std::move(room),
      [](v5::DataScienceDataRoomConfigurationV5 configuration) {
        // "enableAllowEmptyFilesInValidation" is reset with the move to the
        // V6 node model, not carried.
        return ds::carry_configuration<DataScienceDataRoomConfigurationV6,
                                       v5::AllowEmptyFilesInValidation>(
            std::move(configuration), [](v2::NodeV2 node) { return v6::upgrade(std::move(node)); });
      },
      [](v5::DataScienceCommitV5 commit) { return v6::upgrade(std::move(commit)); });
}

}  // namespace tzr::data_science::v6
