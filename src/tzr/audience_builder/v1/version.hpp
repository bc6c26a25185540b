#pragma once
// Audience builder compute version v1 as the front serves it (versions.hpp):
// created from the v6 creation form without `enableDropInvalidRows` (26
// keys), announcing neither the drop-invalid-rows switch nor any validation
// fix; compiled with the first graph (v0_to_v1/), whose rooms ingest their
// own datasets.

#include <string>
#include <utility>
#include <vector>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v1 {

using CreateAbMediaV1 = v6::CreateAbMedia<"CreateAbMediaV1", false>;

media::CreatedRoom<AbMediaComputeV1> create_wrapper(CreateAbMediaV1 form);
// Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV1& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV1& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV1;
  using Create = CreateAbMediaV1;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v1::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v1::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v1
