#pragma once
// Audience builder v5 compiles the v6 graph; its datasets are validated by
// the previous validation generation.

#include <string>
#include <vector>

#include "tzr/audience_builder/v5/records.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v5 {

// The room of a stored v5 compute record. Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV5& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
proto::EncodedBytes compile_encoded(const AbMediaComputeV5& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

}  // namespace tzr::audience_builder::v5
