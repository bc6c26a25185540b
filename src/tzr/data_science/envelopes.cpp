#include "tzr/data_science/envelopes.hpp"

#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encode_into.hpp"

namespace tzr::data_science {

namespace dr = proto::data_room;

namespace {

// `expected_size`: about how long the text will be (0 when unknown).
template <class T>
proto::Bytes write_json(const T& value, const char* type, std::size_t expected_size = 0) {
  try {
    json::Writer writer;
    writer.reserve(expected_size);
    json::Codec<T>::write(writer, value);
    return writer.take_bytes();
  } catch (const json::Error& e) {
    throw CompileError(std::string("failed to serialize ") + type + " into JSON: " + e.debug());
  }
}

// The room's framed encoding, in memory that is not cleared before it is
// written.
proto::EncodedBytes encode_room(const dr::DataRoom& room) {
  proto::EncodedBytes out;
  proto::encode_with_length_prefix_into(room, [&](std::size_t size) {
    out = proto::EncodedBytes::for_writing(size);
    return out.data();
  });
  return out;
}
// Rooms of the versions that write their elements as they are built.
proto::EncodedBytes encode_room(proto::EncodedBytes&& room) { return std::move(room); }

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

RoomCompileOutput compile(DataScienceDataRoom room, std::size_t text_size) {
  // The room's own text, written back: as long as the text it was read from
  // when that was compact, shorter when it had whitespace; an eighth more
  // leaves room for keys the text left out.
  proto::Bytes high_level =
      write_json(room, "DataScienceDataRoom", text_size == 0 ? 0 : text_size + text_size / 8);
  return std::visit(
      [&](auto& versioned) -> RoomCompileOutput {
        using Room = std::decay_t<decltype(versioned)>;
        using Version = VersionServing<Room>;
        if constexpr (!std::is_void_v<Version>) {
          // The room was written out above; the compile may consume it, and
          // what is left of it goes before the encoding.
          auto compiled = Version::compile(std::move(versioned));
          versioned = Room{};
          RoomCompileOutput out{.data_room = encode_room(std::move(compiled.data_room)),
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
        using Version = VersionServing<Commit>;
        if constexpr (!std::is_void_v<Version>) {
          using Context = typename Version::Context;
          auto compiled = Version::compile(versioned, std::move(std::get<Context>(context.value)));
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
        using Version = VersionServing<std::decay_t<decltype(versioned)>>;
        if constexpr (!std::is_void_v<Version>) {
          Version::verify(versioned, supplied_room, supplied_commits);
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
        using Version = VersionServing<std::decay_t<decltype(versioned)>>;
        if constexpr (!std::is_void_v<Version>) {
          using Context = typename Version::Context;
          Version::verify(versioned, supplied, std::move(std::get<Context>(context.value)));
        } else {
          throw std::logic_error("a data science commit of a version this build cannot read");
        }
      },
      parsed.value);
  return parsed;
}

namespace {

// The nodes of a room's configuration, whichever form the room has.
template <class Room>
auto& configuration_nodes(Room& room) {
  if (auto* configuration = std::get_if<0>(&room.value)) return configuration->nodes;
  return std::get<1>(room.value).initial_configuration.nodes;
}

}  // namespace

DataScienceDataRoom upgrade_to_latest(DataScienceDataRoom room) {
  // A room before v9 changes its node model up to three times on the way.
  // Its configuration's nodes go to the V9 model first, each in one move, and
  // the room steps without them: the steps' other changes do not look at
  // nodes, and no node list is built again at each step. (A commit carries
  // one node: it steps with its commit.)
  std::vector<LatestNodeModel> nodes;
  bool nodes_aside = false;
  std::visit(
      [&](auto& versioned) {
        if constexpr (!std::is_void_v<VersionServing<std::decay_t<decltype(versioned)>>>) {
          auto& own = configuration_nodes(versioned);
          using Node = typename std::decay_t<decltype(own)>::value_type;
          if constexpr (MovesToLatestNodeModel<Node>) {
            nodes.reserve(own.size());
            for (auto& node : own) nodes.push_back(to_latest_node_model(std::move(node)));
            own = {};
            nodes_aside = true;
          }
        }
      },
      room.value);
  for (;;) {
    bool stepped = false;
    std::visit(
        [&](auto& versioned) {
          using Version = VersionServing<std::decay_t<decltype(versioned)>>;
          if constexpr (!std::is_void_v<Version>) {
            constexpr std::size_t next = kVersionIndex<Version> + 1;
            if constexpr (next < kListedVersionCount) {
              using Next = std::tuple_element_t<next, ServedVersions>;
              if constexpr (kIsServed<Next>) {
                room.value = Next::upgrade(std::move(versioned));
                stepped = true;
              }
            }
          }
        },
        room.value);
    if (!stepped) break;
  }
  if (nodes_aside) {
    std::visit(
        [&](auto& versioned) {
          if constexpr (!std::is_void_v<VersionServing<std::decay_t<decltype(versioned)>>>) {
            auto& own = configuration_nodes(versioned);
            if constexpr (std::is_same_v<std::decay_t<decltype(own)>, std::vector<LatestNodeModel>>) {
              own = std::move(nodes);
              return;
            }
          }
          throw std::logic_error("an upgrade that stopped before the V9 node model");
        },
        room.value);
  }
  return room;
}

bool is_latest(const DataScienceDataRoom& room) {
  return room.value.index() + 1 == std::variant_size_v<decltype(room.value)>;
}

}  // namespace tzr::data_science
