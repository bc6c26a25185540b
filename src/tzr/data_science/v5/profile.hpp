#pragma once
// The node settings of data science v5: those of v4, with tables validated by
// generation v3.

#include "tzr/data_science/v4/profile.hpp"
#include "tzr/validation/v3/validation.hpp"

namespace tzr::data_science::v5 {

inline constexpr shared::VersionProfile profile = [] {
  shared::VersionProfile p = v4::profile;
  p.table_validation = &validation::v3::add_nodes_for_validation;
  return p;
}();

using NodeModelV5 = shared::ProfiledNodeModel<v2::NodeV2, profile>;

}  // namespace tzr::data_science::v5
