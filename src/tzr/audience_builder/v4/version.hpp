#pragma once
// Audience builder compute version v4 as the front serves it (versions.hpp):
// created as v3, compiled as v3 with its own script package and without the
// data partner's grants on the audiences' ingestion report.

#include <string>
#include <vector>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v4 {

using CreateAbMediaV4 = v6::CreateAbMedia<"CreateAbMediaV4">;

media::CreatedRoom<AbMediaComputeV4> create_wrapper(CreateAbMediaV4 form);
// Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV4& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV4& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV4;
  using Create = CreateAbMediaV4;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v4::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v4::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v4
