#pragma once
// The version envelopes of data science rooms and commits: one JSON object
// whose single key "v0" to "v13" names the version. The front compiles,
// verifies and upgrades through them; the versions do the work.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/data_science/commit_compile_context.hpp"
#include "tzr/proto/encoded_bytes.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::data_science {

struct DataScienceDataRoom {
  Versions<RoomOf> value;

  static constexpr auto json_schema() {
    return version_envelope("DataScienceDataRoom", &DataScienceDataRoom::value);
  }
};

struct DataScienceCommit {
  Versions<CommitOf> value;

  static constexpr auto json_schema() {
    return version_envelope("DataScienceCommit", &DataScienceCommit::value);
  }
};

struct RoomCompileOutput {
  proto::EncodedBytes data_room;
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
// `text_size`: the length of the text the room was read from, when the
// caller has it; it sizes the high-level JSON written back.
RoomCompileOutput compile(DataScienceDataRoom room, std::size_t text_size = 0);
CommitCompileOutput compile(DataScienceCommit commit, CommitCompileContext context);

// Throw VerificationError; return the high-level value read from `high_level`.
DataScienceDataRoom verify(std::span<const std::uint8_t> data_room,
                           const std::vector<std::vector<std::uint8_t>>& commits,
                           std::span<const std::uint8_t> high_level);
DataScienceCommit verify(std::span<const std::uint8_t> commit,
                         std::span<const std::uint8_t> high_level, CommitCompileContext context);

// One version step at a time, each the next version's; a room of the last
// served version is returned as it is.
DataScienceDataRoom upgrade_to_latest(DataScienceDataRoom room);
bool is_latest(const DataScienceDataRoom& room);

}  // namespace tzr::data_science
