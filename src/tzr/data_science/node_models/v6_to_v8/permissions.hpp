#pragma once
// The participant elements of rooms and commits on the V6 node model: one
// element per participant, granting the basic permissions, then each role's
// grants, then a table's data owner the validation check and report.

#include <vector>

#include "tzr/data_science/node_models/v6_to_v8/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::data_science::v6::shared {

// Appends "participant_<user>": the basic permissions, then per role in
// order a data owner's grants on its leaf, an analyst's on the node, a
// manager's status update; then add_permissions_for_validation_report.
// Nothing is merged. A data owner of no leaf, or an analyst of an unknown
// node, fails with "No node found for '<id>'" and appends nothing.
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    elements::Elements& elements, const NodeMapV6& nodes);

// For each data owner role of the participant on a table leaf, in order:
// retrieve and execute on its validation check, then on its report, appended
// to the participant's last user-permission element in the list.
void add_permissions_for_validation_report(const Participant& participant,
                                           elements::Elements& elements, const NodeMapV6& nodes);

}  // namespace tzr::data_science::v6::shared
