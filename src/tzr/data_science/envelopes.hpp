#pragma once
// The version envelopes of data science rooms and commits: one JSON object
// whose single key "v0" to "v13" names the version. The front compiles,
// verifies and upgrades through them; the versions do the work.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/data_science/commit_compile_context.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::data_science {

// The version tags, each with its alternative of `Versions<V0, V1, V2>`.
#define TZR_DATA_SCIENCE_VERSION_TAGS(V0, V1, V2)                                           \
  json::newtype<V0>("v0"), json::newtype<V1>("v1"), json::newtype<V2>("v2"),                \
      json::newtype<NotBuiltVersion<3>>("v3"), json::newtype<NotBuiltVersion<4>>("v4"),     \
      json::newtype<NotBuiltVersion<5>>("v5"), json::newtype<NotBuiltVersion<6>>("v6"),     \
      json::newtype<NotBuiltVersion<7>>("v7"), json::newtype<NotBuiltVersion<8>>("v8"),     \
      json::newtype<NotBuiltVersion<9>>("v9"), json::newtype<NotBuiltVersion<10>>("v10"),   \
      json::newtype<NotBuiltVersion<11>>("v11"), json::newtype<NotBuiltVersion<12>>("v12"), \
      json::newtype<NotBuiltVersion<13>>("v13")

struct DataScienceDataRoom {
  Versions<v0::DataScienceDataRoomV0, v1::DataScienceDataRoomV1, v2::DataScienceDataRoomV2>
      value;

  static constexpr auto json_schema() {
    return json::tagged(
        "DataScienceDataRoom", &DataScienceDataRoom::value,
        TZR_DATA_SCIENCE_VERSION_TAGS(v0::DataScienceDataRoomV0, v1::DataScienceDataRoomV1,
                                      v2::DataScienceDataRoomV2));
  }
};

struct DataScienceCommit {
  Versions<v0::DataScienceCommitV0, v1::DataScienceCommitV1, v2::DataScienceCommitV2>
      value;

  static constexpr auto json_schema() {
    return json::tagged(
        "DataScienceCommit", &DataScienceCommit::value,
        TZR_DATA_SCIENCE_VERSION_TAGS(v0::DataScienceCommitV0, v1::DataScienceCommitV1,
                                      v2::DataScienceCommitV2));
  }
};

#undef TZR_DATA_SCIENCE_VERSION_TAGS

struct RoomCompileOutput {
  proto::Bytes data_room;
  std::vector<proto::Bytes> commits;
  proto::Bytes high_level;
  CommitCompileContext commit_context;
};

struct CommitCompileOutput {
  proto::Bytes commit;
  proto::Bytes high_level;
  CommitCompileContext commit_context;
};

// Whole-document readers: only whitespace may follow. Throw json::Error.
DataScienceDataRoom parse_data_science_data_room_json(std::string_view text);
DataScienceCommit parse_data_science_commit_json(std::string_view text);

// Throw CompileError.
RoomCompileOutput compile(DataScienceDataRoom room);
CommitCompileOutput compile(DataScienceCommit commit, CommitCompileContext context);

// Throw VerificationError; return the high-level value read from `high_level`.
DataScienceDataRoom verify(std::span<const std::uint8_t> data_room,
                           const std::vector<std::vector<std::uint8_t>>& commits,
                           std::span<const std::uint8_t> high_level);
DataScienceCommit verify(std::span<const std::uint8_t> commit,
                         std::span<const std::uint8_t> high_level, CommitCompileContext context);

// One version step at a time; a room of a version without a next step here
// is returned as it is.
DataScienceDataRoom upgrade_to_latest(DataScienceDataRoom room);
bool is_latest(const DataScienceDataRoom& room);

}  // namespace tzr::data_science
