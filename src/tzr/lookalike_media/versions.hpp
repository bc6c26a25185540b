#pragma once
// The versions of lookalike media rooms, in two lists in order from v0, each
// entry served by this build or marked (media/versions.hpp says what an entry
// is): the legacy rooms v0 to v2, stored whole under their version's tag, and
// the compute versions of the wrapped room that follows them as "v3". The
// front's create, compile, features and requirements read these lists. Every
// version is compiled: compute v1 to v3 by compute/ (a profile per version in
// compute/node_graph.cpp; written as they are built, as are the others), compute v0 and the
// legacy rooms by early/ (their profiles in early/versions.cpp).

#include <string>
#include <vector>

#include "tzr/feature/requirements.hpp"
#include "tzr/lookalike_media/create.hpp"
#include "tzr/lookalike_media/records.hpp"
#include "tzr/media/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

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

// The same, also written as it is built, with `compile_compute_encoded`.
template <int N, class Record, class Form, auto compile_compute, auto compile_compute_encoded>
struct WrittenCompute : CompiledCompute<N, Record, Form, compile_compute> {
  static proto::EncodedBytes compile_encoded(const Record& record,
                                             const std::vector<std::string>& features,
                                             const feature::Requirements& requirements) {
    return compile_compute_encoded(record, features, requirements);
  }
};

// A legacy room version this build compiles, with `compile_room`: the room's
// record is all it reads.
template <class Room, auto compile_room>
struct CompiledLegacyRoom : LegacyRoomVersion<Room> {
  static proto::data_room::DataRoom compile(const Room& room, const std::vector<std::string>&,
                                            const feature::Requirements&) {
    return compile_room(room);
  }
};

// The same, also written as it is built, with `compile_room_encoded`.
template <class Room, auto compile_room, auto compile_room_encoded>
struct WrittenLegacyRoom : CompiledLegacyRoom<Room, compile_room> {
  static proto::EncodedBytes compile_encoded(const Room& room, const std::vector<std::string>&,
                                             const feature::Requirements&) {
    return compile_room_encoded(room);
  }
};

// The compiles of early/compiler.hpp (compute v0 and the legacy rooms: one
// node graph without a configuration file, a profile per room).
namespace compute::v0 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV0& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV0& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
using Version = WrittenCompute<0, LookalikeMediaDcrComputeV0, CreateLookalikeMediaDcrComputeV0,
                               &compile_compute, &compile_compute_encoded>;
}  // namespace compute::v0
namespace v0 {
proto::data_room::DataRoom compile_lookalike_media_data_room_v0(const LookalikeMediaDataRoomV0&);
proto::EncodedBytes compile_lookalike_media_data_room_v0_encoded(const LookalikeMediaDataRoomV0&);
using Version = WrittenLegacyRoom<LookalikeMediaDataRoomV0, &compile_lookalike_media_data_room_v0,
                                  &compile_lookalike_media_data_room_v0_encoded>;
}  // namespace v0
namespace v1 {
proto::data_room::DataRoom compile_lookalike_media_data_room_v1(const LookalikeMediaDataRoomV1&);
proto::EncodedBytes compile_lookalike_media_data_room_v1_encoded(const LookalikeMediaDataRoomV1&);
using Version = WrittenLegacyRoom<LookalikeMediaDataRoomV1, &compile_lookalike_media_data_room_v1,
                                  &compile_lookalike_media_data_room_v1_encoded>;
}  // namespace v1
namespace v2 {
proto::data_room::DataRoom compile_lookalike_media_data_room_v2(const LookalikeMediaDataRoomV2&);
proto::EncodedBytes compile_lookalike_media_data_room_v2_encoded(const LookalikeMediaDataRoomV2&);
using Version = WrittenLegacyRoom<LookalikeMediaDataRoomV2, &compile_lookalike_media_data_room_v2,
                                  &compile_lookalike_media_data_room_v2_encoded>;
}  // namespace v2

// The compiles of compute/compiler.hpp (one node graph, a profile per version).
namespace compute::v1 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV1& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV1& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
using Version = WrittenCompute<1, LookalikeMediaDcrComputeV1, CreateLookalikeMediaDcrComputeV1,
                               &compile_compute, &compile_compute_encoded>;
}  // namespace compute::v1
namespace compute::v2 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV2& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV2& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
using Version = WrittenCompute<2, LookalikeMediaDcrComputeV2, CreateLookalikeMediaDcrComputeV2,
                               &compile_compute, &compile_compute_encoded>;
}  // namespace compute::v2
namespace compute::v3 {
proto::data_room::DataRoom compile_compute(const LookalikeMediaDcrComputeV3& record,
                                           const std::vector<std::string>& features,
                                           const feature::Requirements& requirements);
proto::EncodedBytes compile_compute_encoded(const LookalikeMediaDcrComputeV3& record,
                                            const std::vector<std::string>& features,
                                            const feature::Requirements& requirements);
using Version = WrittenCompute<3, LookalikeMediaDcrComputeV3, CreateLookalikeMediaDcrComputeV3,
                               &compile_compute, &compile_compute_encoded>;
}  // namespace compute::v3

// clang-format off
using ComputeVersions = media::VersionList<"lookalike media", "compute version",
    compute::v0::Version,
    compute::v1::Version,
    compute::v2::Version,
    compute::v3::Version>;

using LegacyVersions = media::VersionList<"lookalike media", "version",
    v0::Version, v1::Version, v2::Version>;
// clang-format on

}  // namespace tzr::lookalike_media
