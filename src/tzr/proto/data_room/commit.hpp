#pragma once
// Configuration commits: changes to an interactive room's configuration after
// its creation, chained by history pins.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::proto::data_room {

struct AddModification {
  std::optional<ConfigurationElement> element{};

  TZR_PROTO_MESSAGE(AddModification, TZR_PROTO_FIELD(1, element))
};

struct ChangeModification {
  std::optional<ConfigurationElement> element{};

  TZR_PROTO_MESSAGE(ChangeModification, TZR_PROTO_FIELD(1, element))
};

struct DeleteModification {
  std::string id{};

  TZR_PROTO_MESSAGE(DeleteModification, TZR_PROTO_FIELD(1, id))
};

struct ConfigurationModification {
  std::variant<std::monostate, AddModification, ChangeModification, DeleteModification>
      modification{};

  TZR_PROTO_MESSAGE(ConfigurationModification,
                    TZR_PROTO_ONEOF(modification,
                                    TZR_PROTO_VARIANT(1, "Add", AddModification),
                                    TZR_PROTO_VARIANT(2, "Change", ChangeModification),
                                    TZR_PROTO_VARIANT(3, "Delete", DeleteModification)))
};

struct ConfigurationCommit {
  std::string id{};
  std::string name{};
  Bytes data_room_id{};
  Bytes data_room_history_pin{};
  std::vector<ConfigurationModification> modifications{};

  TZR_PROTO_MESSAGE(ConfigurationCommit,
                    TZR_PROTO_FIELD(1, id),
                    TZR_PROTO_FIELD(2, name),
                    TZR_PROTO_FIELD(3, data_room_id),
                    TZR_PROTO_FIELD(4, data_room_history_pin),
                    TZR_PROTO_FIELD(5, modifications))
};

// Varint of the commit's size, then the commit; allocated once. Cannot fail.
// The history pin hashes the bytes after the prefix (encode_message in
// proto/codec.hpp gives them alone).
Bytes encode_configuration_commit(const ConfigurationCommit& commit);
// Reads one length-delimited commit; bytes after it are ignored. Throws DecodeError.
ConfigurationCommit decode_configuration_commit_message(std::span<const std::uint8_t> bytes);

// encode_configuration_commit of each commit, in order.
std::vector<Bytes> encode_configuration_commit_list(const std::vector<ConfigurationCommit>& commits);
// Decodes each entry in order. The first entry that fails ends the whole
// operation with a CompileError "failed to decode ConfigurationCommit: "
// followed by the debug form of its DecodeError; later entries are not read.
std::vector<ConfigurationCommit> decode_configuration_commit_list(
    const std::vector<Bytes>& encoded);

}  // namespace tzr::proto::data_room
