#pragma once
// A participant's grants kept encoded in a room's history, so that a commit
// writes the participant's element around those bytes instead of building
// every grant the participant holds as values again.
//
// A participant's element lists the basic permissions, then the grants of
// each of its permissions in order, then what its node model adds after all
// of them (the table report grants of some versions), which depends on the
// data owner permissions alone. Commits give analyst grants only, and each is
// listed in its place among the others. So an entry's element is
//
//   basic | grants of the room's permissions | grant 1 | ... | grant n | after
//
// where everything but the basic permissions is the entry's own, and a grant
// depends only on its node, which never changes once in the history: the
// history keeps those bytes per entry, with where each grant ends (a commit
// written against an older state lists the first grants only).
//
// Where the room's part ends and `after` begins is found from the node
// model itself: the element of the room's permissions, that of the first
// grant alone, and that of both. When two places would fit, the entry's
// element is built as values, as it is without kept bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::data_science::shared {

using GrantBytes = std::span<const std::uint8_t>;

// Appends `permissions` as occurrences of UserPermission.permissions, keys
// included.
void append_permissions(proto::Bytes& out,
                        std::span<const proto::data_room::Permission> permissions);

// Appends to `out` one occurrence of ConfigurationCommit.modifications (keys
// included): an add when `added`, else a change, of the element
// {id, UserPermission{email, permissions, authentication_method_id}}, whose
// permissions are the concatenation of `parts` (each already encoded by
// append_permissions).
void append_user_permission_modification(proto::Bytes& out, bool added, std::string_view id,
                                         std::string_view email, std::span<const GrantBytes> parts,
                                         std::string_view authentication_method_id);

// What the history keeps of one participant entry (see the top of this file).
class KeptGrants {
 public:
  enum class State : std::uint8_t {
    NotYet,   // nothing encoded yet
    Kept,     // the bytes below hold the entry's first covered() permissions
    ByValue,  // the entry's element is built as values
  };

  State state() const noexcept { return state_; }
  // The permissions the room gave the entry (none for an entry a commit added).
  std::size_t room_count() const noexcept { return room_count_; }
  // How many of the entry's permissions the bytes hold.
  std::size_t covered() const noexcept { return room_count_ + ends_.size() - 1; }

  const std::string& id() const noexcept { return id_; }
  const std::string& email() const noexcept { return email_; }
  const std::string& authentication_method_id() const noexcept { return authentication_; }

  // The grants of the entry's first `count` permissions (room_count() <=
  // count <= covered()).
  GrantBytes first_grants(std::size_t count) const noexcept {
    return GrantBytes(grants_).first(ends_[count - room_count_]);
  }
  // The grants of permission `index` alone (room_count() <= index < covered()).
  GrantBytes grant(std::size_t index) const noexcept {
    const std::size_t begin = ends_[index - room_count_];
    return GrantBytes(grants_).subspan(begin, ends_[index - room_count_ + 1] - begin);
  }
  GrantBytes after() const noexcept { return after_; }

  // Builds the bytes of the entry's first room_count + 1 permissions, the
  // last being a commit's grant, from Model's elements: the room's part
  // and `after` are told apart by where the grant goes. Leaves the state
  // ByValue when Model's elements do not have the shape above.
  template <class Model>
  void keep(const Participant& entry, std::size_t room_count,
            const NodeMapOf<typename Model::Node>& nodes);
  // Encodes the grants of the entry's permissions that the bytes lack.
  // State Kept.
  template <class Model>
  void extend(const Participant& entry, const NodeMapOf<typename Model::Node>& nodes);
  // Drops the bytes of the entry's permissions past the first `count`, as a
  // commit taken back drops its grant.
  void keep_first(std::size_t count);

 private:
  void by_value(std::size_t room_count) {
    *this = KeptGrants();
    state_ = State::ByValue;
    room_count_ = room_count;
  }
  void push_grant(std::span<const proto::data_room::Permission> permissions) {
    append_permissions(grants_, permissions);
    ends_.push_back(grants_.size());
  }

  State state_ = State::NotYet;
  std::size_t room_count_ = 0;
  proto::Bytes grants_;
  // ends_[i]: where the grants of the first room_count_ + i permissions end.
  std::vector<std::size_t> ends_;
  proto::Bytes after_;
  std::string id_;
  std::string email_;
  std::string authentication_;
};

namespace kept_detail {

// The element Model builds for `participant` with no basic permissions,
// when it builds exactly one participant element.
template <class Model>
std::optional<proto::data_room::ConfigurationElement> participant_element(
    Participant participant, const NodeMapOf<typename Model::Node>& nodes) {
  elements::Elements produced;
  Model::add_participant(participant, {}, produced, nodes);
  if (produced.size() != 1 ||
      !std::holds_alternative<proto::data_room::UserPermission>(produced.front().element)) {
    return std::nullopt;
  }
  return std::move(produced.front());
}

inline const proto::data_room::UserPermission& user_of(
    const proto::data_room::ConfigurationElement& element) {
  return std::get<proto::data_room::UserPermission>(element.element);
}

inline bool same_holder(const proto::data_room::ConfigurationElement& a,
                        const proto::data_room::ConfigurationElement& b) {
  return a.id == b.id && user_of(a).email == user_of(b).email &&
         user_of(a).authentication_method_id == user_of(b).authentication_method_id;
}

// Where `grant` goes in `room` to give `both`: the one k with
// both == room[..k] + grant + room[k..]; none when there is none or more
// than one.
std::optional<std::size_t> insertion_point(std::span<const proto::data_room::Permission> room,
                                           std::span<const proto::data_room::Permission> grant,
                                           std::span<const proto::data_room::Permission> both);

}  // namespace kept_detail

template <class Model>
void KeptGrants::keep(const Participant& entry, std::size_t room_count,
                      const NodeMapOf<typename Model::Node>& nodes) {
  namespace dr = proto::data_room;
  using kept_detail::participant_element;
  using kept_detail::user_of;
  const auto begin = entry.permissions.begin();
  try {
    const auto room = participant_element<Model>(
        Participant{.user = entry.user, .permissions = {begin, begin + room_count}}, nodes);
    const auto grant = participant_element<Model>(
        Participant{.user = entry.user, .permissions = {entry.permissions[room_count]}}, nodes);
    const auto both =
        room_count == 0
            ? grant
            : participant_element<Model>(
                  Participant{.user = entry.user, .permissions = {begin, begin + room_count + 1}},
                  nodes);
    if (!room || !grant || !both || !kept_detail::same_holder(*room, *grant) ||
        !kept_detail::same_holder(*room, *both)) {
      by_value(room_count);
      return;
    }
    const std::vector<dr::Permission>& listed = user_of(*room).permissions;
    const auto at = kept_detail::insertion_point(listed, user_of(*grant).permissions,
                                                 user_of(*both).permissions);
    if (!at) {
      by_value(room_count);
      return;
    }
    *this = KeptGrants();
    state_ = State::Kept;
    room_count_ = room_count;
    id_ = room->id;
    email_ = user_of(*room).email;
    authentication_ = user_of(*room).authentication_method_id;
    const std::span<const dr::Permission> all(listed);
    append_permissions(grants_, all.first(*at));
    ends_.push_back(grants_.size());
    append_permissions(after_, all.subspan(*at));
    push_grant(user_of(*grant).permissions);
  } catch (const CompileError&) {
    // Left to the value form, which refuses the same way.
    by_value(room_count);
  }
}

template <class Model>
void KeptGrants::extend(const Participant& entry, const NodeMapOf<typename Model::Node>& nodes) {
  while (state_ == State::Kept && covered() < entry.permissions.size()) {
    std::optional<proto::data_room::ConfigurationElement> grant;
    try {
      grant = kept_detail::participant_element<Model>(
          Participant{.user = entry.user, .permissions = {entry.permissions[covered()]}}, nodes);
    } catch (const CompileError&) {
      grant.reset();
    }
    if (!grant || grant->id != id_) {
      by_value(room_count_);
      return;
    }
    push_grant(kept_detail::user_of(*grant).permissions);
  }
}

}  // namespace tzr::data_science::shared
