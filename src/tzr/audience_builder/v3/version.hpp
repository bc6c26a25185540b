#pragma once
// Audience builder compute version v3 as the front serves it (versions.hpp):
// the v6 creation form under its own name, without the pandas duplicate fix
// among the features, and the v6 graph with the datasets validated by
// generation v9, its own script package, and the data partner's grants on the
// audiences' ingestion report.

#include <string>
#include <vector>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v3 {

using CreateAbMediaV3 = v6::CreateAbMedia<"CreateAbMediaV3">;

media::CreatedRoom<AbMediaComputeV3> create_wrapper(CreateAbMediaV3 form);
// Throws CompileError.
proto::data_room::DataRoom compile(const AbMediaComputeV3& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const AbMediaComputeV3& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = AbMediaComputeV3;
  using Create = CreateAbMediaV3;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    return v3::compile(compute, features, consumes);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    return v3::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::audience_builder::v3
