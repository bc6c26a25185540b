#pragma once
// The three permissions that media compilers grant per node: run a
// computation, read its result, and upload a dataset to a leaf. The builders
// check nothing (an empty id gives an empty id).

#include <string>

#include "tzr/proto/data_room/permission.hpp"

namespace tzr::media::permission {

using proto::data_room::Permission;

inline Permission execute_compute(std::string node_id) {
  return {proto::data_room::ExecuteComputePermission{.compute_node_id = std::move(node_id)}};
}
inline Permission retrieve_compute_result(std::string node_id) {
  return {proto::data_room::RetrieveComputeResultPermission{.compute_node_id = std::move(node_id)}};
}
inline Permission leaf_crud(std::string leaf_node_id) {
  return {proto::data_room::LeafCrudPermission{.leaf_node_id = std::move(leaf_node_id)}};
}

}  // namespace tzr::media::permission

namespace tzr::media {
// Compilers call the builders as P::execute_compute(...).
namespace P = permission;
}  // namespace tzr::media
