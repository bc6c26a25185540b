/*
 * Instantiates the codec's length-prefix templates for rooms and configuration commits, so callers
 * need only the declarations in the headers. The list functions run the single-commit ones over
 * each entry in order.
 */
#include "tzr/proto/data_room/data_room.hpp"

#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"

namespace tzr::proto::data_room {

const char* debug_enum_name(ComputeNodeFormat format) noexcept {
  switch (format) {
    case ComputeNodeFormat::Raw: return "Raw";
    case ComputeNodeFormat::Zip: return "Zip";
  }
  // Reached for numbers other than 0 and 1, which the enum can hold because its underlying type is
  // fixed.
  return nullptr;
}

Bytes encode_data_room(const DataRoom& room) { return encode_with_length_prefix(room); }

DataRoom decode_data_room_message(std::span<const std::uint8_t> bytes) {
  return decode_with_length_prefix<DataRoom>(bytes);
}

Bytes encode_configuration_commit(const ConfigurationCommit& commit) {
  return encode_with_length_prefix(commit);
}

ConfigurationCommit decode_configuration_commit_message(std::span<const std::uint8_t> bytes) {
  return decode_with_length_prefix<ConfigurationCommit>(bytes);
}

std::vector<Bytes> encode_configuration_commit_list(const std::vector<ConfigurationCommit>& commits) {
  std::vector<Bytes> out;
  out.reserve(commits.size());
  for (const auto& commit : commits) out.push_back(encode_configuration_commit(commit));
  return out;
}

std::vector<ConfigurationCommit> decode_configuration_commit_list(
    const std::vector<Bytes>& encoded) {
  std::vector<ConfigurationCommit> out;
  out.reserve(encoded.size());
  for (const auto& bytes : encoded) {
    // The try sits inside the loop, but the rethrow leaves the function: commits decoded so far
    // are destroyed with out, and the caller gets no partial list.
    try {
      out.push_back(decode_configuration_commit_message(bytes));
    } catch (const DecodeError& e) {
      throw CompileError("failed to decode ConfigurationCommit: " + e.debug());
    }
  }
  return out;
}

}  // namespace tzr::proto::data_room
