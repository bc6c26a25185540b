#pragma once
// The node settings of data science v2: table leaves run validation
// generation v0 and their data owners get the report grants after their own;
// an S3 sink to AWS must name its region.

#include "tzr/data_science/shared/profile.hpp"
#include "tzr/validation/v0/validation.hpp"

namespace tzr::data_science::v2 {

inline constexpr shared::VersionProfile profile{
    .s3_region = shared::S3RegionRule::RequiredForAws,
    .table_validation = &validation::v0::add_nodes_for_validation,
    .table_grants = shared::TableGrantPlacement::AfterParticipant};

}  // namespace tzr::data_science::v2
