#pragma once
// The participant elements of rooms and commits v9 to v13: one element per
// participant, granting the basic permissions and then each role's grants.

#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/node_models/v9_to_v13/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::data_science::v9::shared {

// Appends "participant_<user>": the basic permissions, then per role in
// order a data owner's grants on its leaf (and a table's validation check
// and report), an analyst's on the node (and an environment's report), a
// manager's status update. Nothing is merged. A data owner of no leaf, or a
// role on an unknown node, fails with "No node found for '<id>'" and appends
// nothing.
void add_participant_permission_configuration_elements(
    const ds::Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    elements::Elements& elements, const NodeMapV9& nodes);

}  // namespace tzr::data_science::v9::shared
