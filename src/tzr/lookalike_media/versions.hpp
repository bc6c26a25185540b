#pragma once
// The versions of lookalike media rooms, in two lists in order from v0, each
// entry served by this build or marked (media/versions.hpp says what an entry
// is): the legacy rooms v0 to v2, stored whole under their version's tag, and
// the compute versions of the wrapped room that follows them as "v3". The
// front's create, compile, features and requirements read these lists.
// Serving a compute version's compile is declaring its `compile_compute`
// (compute/compiler.hpp, with its profile in compute/node_graph.cpp) and
// naming its entry here in place of the NotCompiled one.

#include <string>
#include <vector>

#include "tzr/feature/requirements.hpp"
#include "tzr/lookalike_media/create.hpp"
#include "tzr/lookalike_media/records.hpp"
#include "tzr/media/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::lookalike_media {

// A compute version this build creates and compiles, with `compile_compute`.
template <int N, class Record, class Form, auto compile_compute>
struct CompiledCompute : CreatedCompute<N, Record, Form> {
  static proto::data_room::DataRoom compile(const Record& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements) {
    return compile_compute(record, features, requirements);
  }
};

// The compiles of compute/compiler.hpp (one node graph, a profile per version).
namespace compute::v1 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV1& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
using Version = CompiledCompute<1, LookalikeMediaDcrComputeV1, CreateLookalikeMediaDcrComputeV1,
                                &compile_compute>;
}  // namespace compute::v1
namespace compute::v3 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV3& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
using Version = CompiledCompute<3, LookalikeMediaDcrComputeV3, CreateLookalikeMediaDcrComputeV3,
                                &compile_compute>;
}  // namespace compute::v3

// clang-format off
using ComputeVersions = media::VersionList<"lookalike media", "compute version",
    media::NotCompiled<CreatedCompute<0, LookalikeMediaDcrComputeV0,
                                      CreateLookalikeMediaDcrComputeV0>>,
    compute::v1::Version,
    media::NotCompiled<CreatedCompute<2, LookalikeMediaDcrComputeV2,
                                      CreateLookalikeMediaDcrComputeV2>>,
    compute::v3::Version>;

using LegacyVersions = media::VersionList<"lookalike media", "version",
    media::NotCompiled<LegacyRoomVersion<LookalikeMediaDataRoomV0>>,
    media::NotCompiled<LegacyRoomVersion<LookalikeMediaDataRoomV1>>,
    media::NotCompiled<LegacyRoomVersion<LookalikeMediaDataRoomV2>>>;
// clang-format on

}  // namespace tzr::lookalike_media
