#pragma once
// Validation configurations of the datasets that recur in media rooms and
// data labs: the advertiser's audiences, and the lab's matching, segments,
// demographics and embeddings tables. Each builder fills the column names,
// formats and nullability, and either an empty set of table rules or one
// unique key (column positions counted from 0).

#include <cstdint>
#include <optional>

#include "tzr/validation_config/v0.hpp"

namespace tzr::media {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;
using validation_config::v0::ValidationConfig;

// "matching_id" (the format), "audience_type"; an empty set of table rules.
ValidationConfig advertiser_validation_config(FormatType matching_id_format);
// The same columns, unique over both.
ValidationConfig advertiser_validation_config_with_unique_key(FormatType matching_id_format);
// "user_id", "matching_id" (HASH_SHA256_HEX when `hashing` is given, else the
// format); unique over both.
ValidationConfig matching_validation_config(FormatType matching_id_format,
                                            std::optional<HashingAlgorithm> hashing);
// "user_id", "segment"; unique over both.
ValidationConfig segments_validation_config();
// "user_id", "age" and "gender" (nulls allowed); unique over "user_id".
ValidationConfig demographics_validation_config();
// "user_id", "scope" (nulls allowed), then the FLOAT columns "e0" ... "e{n-1}"
// (nulls allowed); unique over "user_id" and "scope". Refuses a count whose
// columns could not be held in memory.
ValidationConfig embeddings_validation_config(std::uint64_t num_embeddings);

}  // namespace tzr::media
