/*
 * Encodes permission grants as protobuf bytes and frames them into commit modifications around
 * bytes that were encoded earlier. append_permissions makes the pieces, KeptGrants stores them
 * with their end offsets, and append_user_permission_modification copies them unread between the
 * email and the authentication method. insertion_point serves KeptGrants::keep, which needs one
 * certain place to split the room's list around a commit's grant.
 */
#include "tzr/data_science/shared/kept_grants.hpp"

#include <algorithm>

#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"

namespace tzr::data_science::shared {

namespace {

using proto::optional_small_field_size;
using proto::small_field_size;
using proto::write_optional_text_field;
using proto::write_text_field;
using proto::WireType;

}  // namespace

// Adds at the end and leaves the earlier bytes of `out` alone, which lets KeptGrants::push_grant
// take the size after the call as that grant's end.
void append_permissions(proto::Bytes& out,
                        std::span<const proto::data_room::Permission> permissions) {
  proto::EncodedOccurrences<&proto::data_room::UserPermission::permissions> encoded;
  for (const auto& permission : permissions) encoded.append(permission);
  out.insert(out.end(), encoded.bytes().begin(), encoded.bytes().end());
}

void append_user_permission_modification(proto::Bytes& out, bool added, std::string_view id,
                                         std::string_view email, std::span<const GrantBytes> parts,
                                         std::string_view authentication_method_id) {
  // ConfigurationCommit.modifications {ConfigurationModification.add or
  // .change {element {ConfigurationElement.id, .userPermission {...}}}}
  std::size_t permissions = 0;
  for (const GrantBytes part : parts) permissions += part.size();
  const std::size_t user =
      optional_small_field_size(email.size()) + permissions + optional_small_field_size(authentication_method_id.size());
  // Sizes are worked out from the inside outwards because each length stands before its content.
  // With user = 100 and a 3-byte id, element is 5 + 102 = 107, kind 109, modification 111, and
  // `out` grows by 113 bytes. They must match the writes below exactly, as the writer gets a bare
  // pointer into the resized buffer.
  const std::size_t element = optional_small_field_size(id.size()) + small_field_size(user);
  const std::size_t kind = small_field_size(element);
  const std::size_t modification = small_field_size(kind);
  const std::size_t at = out.size();
  out.resize(at + small_field_size(modification));
  proto::Writer w{out.data() + at};
  w.key(5, WireType::LengthDelimited);  // ConfigurationCommit.modifications
  w.varint(modification);
  w.key(added ? 1 : 2, WireType::LengthDelimited);  // ConfigurationModification.add / .change
  w.varint(kind);
  w.key(1, WireType::LengthDelimited);  // AddModification / ChangeModification.element
  w.varint(element);
  write_optional_text_field(w, 1, id);              // ConfigurationElement.id
  w.key(4, WireType::LengthDelimited);  // ConfigurationElement.userPermission
  w.varint(user);
  write_optional_text_field(w, 1, email);  // UserPermission.email
  for (const GrantBytes part : parts) w.raw(part.data(), part.size());  // .permissions
  write_optional_text_field(w, 3, authentication_method_id);
}

// `count` includes the room's permissions. In state Kept, a count equal to room_count_ drops the
// commits' grants but keeps the room's split, so extend can add later grants without another keep.
void KeptGrants::keep_first(std::size_t count) {
  if (state_ == State::NotYet) return;
  if (count <= room_count_) {
    // The grant the bytes were told apart by is gone: a later one may fit
    // where it did not.
    if (state_ == State::ByValue || count < room_count_) {
      *this = KeptGrants();
      return;
    }
  }
  while (ends_.size() > 1 && covered() > count) ends_.pop_back();
  grants_.resize(ends_.back());
}

namespace kept_detail {

std::optional<std::size_t> insertion_point(std::span<const proto::data_room::Permission> room,
                                           std::span<const proto::data_room::Permission> grant,
                                           std::span<const proto::data_room::Permission> both) {
  if (both.size() != room.size() + grant.size()) return std::nullopt;
  // both[..k] must equal room[..k] (k <= common prefix) and both's last
  // room.size() - k must equal room's (room.size() - k <= common suffix).
  std::size_t prefix = 0;
  while (prefix < room.size() && room[prefix] == both[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < room.size() &&
         room[room.size() - 1 - suffix] == both[both.size() - 1 - suffix]) {
    ++suffix;
  }
  std::optional<std::size_t> found;
  // Room [A, B], grant [G] and both [A, G, B] give prefix 1 and suffix 1, so only k = 1 is tried.
  // Room [A], grant [A] and both [A, A] fit at 0 and at 1, which yields none.
  for (std::size_t k = room.size() - suffix; k <= prefix; ++k) {
    if (!std::equal(grant.begin(), grant.end(), both.begin() + static_cast<std::ptrdiff_t>(k))) {
      continue;
    }
    if (found) return std::nullopt;  // two places fit
    found = k;
  }
  return found;
}

}  // namespace kept_detail

}  // namespace tzr::data_science::shared
