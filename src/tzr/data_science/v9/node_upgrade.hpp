#pragma once
// A node of any model before V9 brought straight to the V9 model, as the
// steps between its version and v9 would bring it one model at a time. The
// upgrade of a room moves its configuration's nodes with these, once each,
// instead of building the node list again at every step that changes the
// model.

#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/v2/data_room.hpp"
#include "tzr/data_science/v6/data_room.hpp"
#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v9 {

NodeV9 upgrade_node(data_science::shared::Node node);  // v0 and v1
NodeV9 upgrade_node(v2::NodeV2 node);                  // v2 to v5
NodeV9 upgrade_node(v6::shared::NodeV6 node);          // v6 to v8

}  // namespace tzr::data_science::v9
