#pragma once
// Audience builder compute version v0 as the front serves it (versions.hpp):
// created as v1, from the same 26-key form under its own name; compiled with
// v1's graph (v0_to_v1/), with retrieval scripts of its own.

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v0 {

using CreateAbMediaV0 = v6::CreateAbMedia<"CreateAbMediaV0", false>;

media::CreatedRoom<AbMediaComputeV0> create_wrapper(CreateAbMediaV0 form);
// Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV0& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV0& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV0;
  using Create = CreateAbMediaV0;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v0::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v0::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v0
