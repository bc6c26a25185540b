#pragma once
// The node compiler of data science v12: v11's, with table leaves validated
// by generation v10.

#include "tzr/data_science/v11/node_compiler.hpp"
#include "tzr/validation/v10/validation.hpp"

namespace tzr::data_science::v12::shared {

using v9::shared::Elements;
using v9::shared::NodeMapV9;
using v9::shared::NodeV9;
using v9::shared::WorkerProtocols;

inline constexpr data_science::shared::VersionProfile node_profile =
    v11::shared::node_profile_with(&validation::v10::add_nodes_for_validation);

inline constexpr auto& add_node_configuration_elements = v9::shared::node_compiler_of<node_profile>;

}  // namespace tzr::data_science::v12::shared
