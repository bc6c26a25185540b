#pragma once
// Audience builder compute version v6 as the front serves it (versions.hpp).

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/audience_builder/v6/records.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v6 {

// The room of a stored v6 compute record (compile.hpp). Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV6& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV6& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV6;
  using Create = CreateAbMediaV6;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v6::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v6::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v6
