#include "tzr/data_science/envelopes.hpp"

#include <stdexcept>

#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::data_science {

namespace dr = proto::data_room;

namespace {

// Every version's operations, so that a call picks the version by its argument types.
namespace versions {
using v0::compile;
using v0::verify;
using v1::compile;
using v1::verify;
using v2::compile;
using v2::verify;
}  // namespace versions


template <class T>
proto::Bytes write_json(const T& value, const char* type) {
  try {
    return json::to_bytes(value);
  } catch (const json::Error& e) {
    throw CompileError(std::string("failed to serialize ") + type + " into JSON: " + e.debug());
  }
}

template <class T>
T read_high_level(std::span<const std::uint8_t> bytes, const char* prefix) {
  try {
    return json::from_bytes<T>(bytes);
  } catch (const json::Error& e) {
    throw VerificationError::message(prefix + e.debug());
  }
}

}  // namespace

DataScienceDataRoom parse_data_science_data_room_json(std::string_view text) {
  return json::from_text<DataScienceDataRoom>(text);
}

DataScienceCommit parse_data_science_commit_json(std::string_view text) {
  return json::from_text<DataScienceCommit>(text);
}

RoomCompileOutput compile(DataScienceDataRoom room) {
  proto::Bytes high_level = write_json(room, "DataScienceDataRoom");
  return std::visit(
      [&](auto& versioned) -> RoomCompileOutput {
        using Room = std::decay_t<decltype(versioned)>;
        if constexpr (requires { versions::compile(versioned); }) {
          // The room was written out above; the compile may consume it, and
          // what is left of it goes before the encoding.
          auto compiled = versions::compile(std::move(versioned));
          versioned = Room{};
          RoomCompileOutput out{.data_room = dr::encode_data_room(compiled.data_room),
                                .commits = std::move(compiled.commits),
                                .high_level = std::move(high_level),
                                .commit_context = {}};
          out.commit_context.value = std::move(compiled.context);
          return out;
        } else {
          static_assert(!std::is_same_v<Room, v0::DataScienceDataRoomV0>);
          throw std::logic_error("a data science room of a version this build cannot read");
        }
      },
      room.value);
}

CommitCompileOutput compile(DataScienceCommit commit, CommitCompileContext context) {
  proto::Bytes high_level = write_json(commit, "DataScienceCommit");
  if (commit.value.index() != context.value.index()) {
    throw CompileError("Incompatible compile context");
  }
  return std::visit(
      [&](auto& versioned) -> CommitCompileOutput {
        using Commit = std::decay_t<decltype(versioned)>;
        if constexpr (requires { versions::compile(versioned, {}); }) {
          using Context = std::decay_t<decltype(versions::compile(versioned, {}).context)>;
          auto compiled = versions::compile(versioned, std::move(std::get<Context>(context.value)));
          CommitCompileOutput out{.commit = std::move(compiled.commit),
                                  .high_level = std::move(high_level),
                                  .commit_context = {}};
          out.commit_context.value = std::move(compiled.context);
          return out;
        } else {
          static_assert(!std::is_same_v<Commit, v0::DataScienceCommitV0>);
          throw std::logic_error("a data science commit of a version this build cannot read");
        }
      },
      commit.value);
}

DataScienceDataRoom verify(std::span<const std::uint8_t> data_room,
                           const std::vector<std::vector<std::uint8_t>>& commits,
                           std::span<const std::uint8_t> high_level) {
  dr::DataRoom supplied_room;
  try {
    supplied_room = dr::decode_data_room_message(data_room);
  } catch (const proto::DecodeError& e) {
    throw VerificationError::message("failed to decode DataRoom: " + e.debug());
  }
  std::vector<dr::ConfigurationCommit> supplied_commits;
  supplied_commits.reserve(commits.size());
  for (const auto& bytes : commits) {
    try {
      supplied_commits.push_back(dr::decode_configuration_commit_message(bytes));
    } catch (const proto::DecodeError& e) {
      throw VerificationError::message("failed to decode ConfigurationCommit: " + e.debug());
    }
  }
  auto room = read_high_level<DataScienceDataRoom>(high_level, "Failed to decode input: ");
  std::visit(
      [&](const auto& versioned) {
        if constexpr (requires { versions::verify(versioned, supplied_room, supplied_commits); }) {
          versions::verify(versioned, supplied_room, supplied_commits);
        } else {
          throw std::logic_error("a data science room of a version this build cannot read");
        }
      },
      room.value);
  return room;
}

DataScienceCommit verify(std::span<const std::uint8_t> commit,
                         std::span<const std::uint8_t> high_level, CommitCompileContext context) {
  dr::ConfigurationCommit supplied;
  try {
    supplied = dr::decode_configuration_commit_message(commit);
  } catch (const proto::DecodeError& e) {
    throw VerificationError::message("failed to decode ConfigurationCommit: " + e.debug());
  }
  auto parsed = read_high_level<DataScienceCommit>(high_level, "Failed to decode input header: ");
  if (parsed.value.index() != context.value.index()) {
    throw VerificationError::message("Incompatible commit version");
  }
  std::visit(
      [&](const auto& versioned) {
        if constexpr (requires { versions::compile(versioned, {}); }) {
          using Context = std::decay_t<decltype(versions::compile(versioned, {}).context)>;
          versions::verify(versioned, supplied, std::move(std::get<Context>(context.value)));
        } else {
          throw std::logic_error("a data science commit of a version this build cannot read");
        }
      },
      parsed.value);
  return parsed;
}

namespace {

v1::DataScienceDataRoomV1 upgrade(v0::DataScienceDataRoomV0 room) {
  if (auto* configuration = std::get_if<shared::DataScienceDataRoomConfiguration>(&room.value)) {
    return v1::DataScienceDataRoomV1{std::move(*configuration)};
  }
  auto& interactive = std::get<v0::InteractiveDataScienceDataRoomV0>(room.value);
  v1::InteractiveDataScienceDataRoomV1 next{
      .initial_configuration = std::move(interactive.initial_configuration),
      .commits = {},
      .enable_automerge_feature = false};
  next.commits.reserve(interactive.commits.size());
  for (auto& commit : interactive.commits) {
    next.commits.push_back(v1::DataScienceCommitV1{.id = std::move(commit.id),
                                                   .name = std::move(commit.name),
                                                   .enclave_data_room_id =
                                                       std::move(commit.enclave_data_room_id),
                                                   .history_pin = std::move(commit.history_pin),
                                                   .kind = std::move(commit.kind)});
  }
  return v1::DataScienceDataRoomV1{std::move(next)};
}

using v2::upgrade;

}  // namespace

DataScienceDataRoom upgrade_to_latest(DataScienceDataRoom room) {
  for (;;) {
    bool stepped = false;
    std::visit(
        [&](auto& versioned) {
          if constexpr (requires { upgrade(std::move(versioned)); }) {
            auto next = upgrade(std::move(versioned));
            room.value = std::move(next);
            stepped = true;
          }
        },
        room.value);
    if (!stepped) return room;
  }
}

bool is_latest(const DataScienceDataRoom& room) {
  return room.value.index() + 1 == std::variant_size_v<decltype(room.value)>;
}

}  // namespace tzr::data_science
