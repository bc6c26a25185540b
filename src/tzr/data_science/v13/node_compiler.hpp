#pragma once
// The node compiler of data science v13: the V9 node model's compiler with
// the validation generation v11, which drops a table's invalid rows when its
// validation node asks for it.

#include "tzr/data_science/v9/node_compiler.hpp"
#include "tzr/validation/v11/validation.hpp"

namespace tzr::data_science::v13::shared {

using v9::shared::Elements;
using v9::shared::NodeMapV9;
using v9::shared::NodeV9;
using v9::shared::WorkerProtocols;

inline constexpr data_science::shared::VersionProfile node_profile =
    v9::shared::with_table_validation(v9::shared::v9_node_profile_base,
                                      &validation::v11::add_nodes_for_validation,
                                      data_science::shared::DropInvalidRows::PassOn);

inline constexpr auto& add_node_configuration_elements = v9::shared::node_compiler_of<node_profile>;

}  // namespace tzr::data_science::v13::shared
