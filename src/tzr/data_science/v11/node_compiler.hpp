#pragma once
// The node compiler of data science v11: the V9 node model's compiler, with
// table leaves validated by generation v9. From v11 on a table's validation
// pipeline runs its static contents on the validation node's own static-content
// specification (so a missing one is refused) and is handed the request to
// drop invalid rows.

#include "tzr/data_science/v9/node_compiler.hpp"
#include "tzr/validation/v9/validation.hpp"

namespace tzr::data_science::v11::shared {

using v9::shared::Elements;
using v9::shared::NodeMapV9;
using v9::shared::NodeV9;
using v9::shared::WorkerProtocols;

// The settings v11 and v12 share, with the version's validation generation.
constexpr data_science::shared::VersionProfile node_profile_with(
    validation::shared::Generation generation) {
  auto profile = v9::shared::v9_node_profile_base;
  profile.table_static_content = data_science::shared::TableStaticContentProtocol::OwnSpecification;
  return v9::shared::with_table_validation(profile, generation,
                                           data_science::shared::DropInvalidRows::PassOn);
}

inline constexpr data_science::shared::VersionProfile node_profile =
    node_profile_with(&validation::v9::add_nodes_for_validation);

inline constexpr auto& add_node_configuration_elements = v9::shared::node_compiler_of<node_profile>;

}  // namespace tzr::data_science::v11::shared
