#pragma once
// Audience builder compute version v5 as the front serves it (versions.hpp).

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/v5/create.hpp"
#include "tzr/audience_builder/v5/records.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v5 {

// The room of a stored v5 compute record (compile.hpp). Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV5& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV5& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV5;
  using Create = CreateAbMediaV5;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v5::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v5::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v5
