#pragma once
// Audience builder compute version v2 as the front serves it (versions.hpp):
// created from the v6 creation form under its own name, announcing neither
// validation fix among the features; compiled with the v6 graph over
// validation generation v8, each dataset validated in an environment of its
// own, and the data partner's grants on the audiences' ingestion report.

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v2 {

using CreateAbMediaV2 = v6::CreateAbMedia<"CreateAbMediaV2">;

media::CreatedRoom<AbMediaComputeV2> create_wrapper(CreateAbMediaV2 form);
// Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV2& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV2& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV2;
  using Create = CreateAbMediaV2;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v2::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v2::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v2
