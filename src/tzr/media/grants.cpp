/*
 * Records who may do what in one of two forms, chosen by whether the state has a writer: encoded
 * bytes in the per-role lists, or PermissionEntry values held until the end. The grant calls all
 * funnel into `add`, with the protobuf field number as the kind. Encoded grants to one role set
 * build up in the list of its lowest role, and `end_run` copies them to the others when the set
 * changes. The last run is copied only by `finish`, so the lists are incomplete before it.
 */
#include "tzr/media/grants.hpp"

#include <bit>
#include <string>
#include <utility>

#include "tzr/media/copy_text.hpp"
#include "tzr/proto/wire.hpp"

namespace tzr::media {

namespace dr = proto::data_room;

namespace {

// The fields of Permission that name a node.
constexpr std::uint32_t kExecuteCompute = 1;
constexpr std::uint32_t kLeafCrud = 2;
constexpr std::uint32_t kRetrieveComputeResult = 12;
constexpr std::uint32_t kPermissionsTag = 2;  // UserPermission.permissions

// Only the three kinds that name a node use the id; an unlisted kind gives an empty Permission,
// not an error.
Permission value_of(std::uint32_t kind, std::string id) {
  switch (kind) {
    case kExecuteCompute:
      return {dr::ExecuteComputePermission{.compute_node_id = std::move(id)}};
    case kLeafCrud:
      return {dr::LeafCrudPermission{.leaf_node_id = std::move(id)}};
    case kRetrieveComputeResult:
      return {dr::RetrieveComputeResultPermission{.compute_node_id = std::move(id)}};
    case static_cast<std::uint32_t>(RoomWide::RetrieveDataRoom):
      return {dr::RetrieveDataRoomPermission{}};
    case static_cast<std::uint32_t>(RoomWide::RetrieveAuditLog):
      return {dr::RetrieveAuditLogPermission{}};
    case static_cast<std::uint32_t>(RoomWide::UpdateDataRoomStatus):
      return {dr::UpdateDataRoomStatusPermission{}};
    case static_cast<std::uint32_t>(RoomWide::RetrievePublishedDatasets):
      return {dr::RetrievePublishedDatasetsPermission{}};
    case static_cast<std::uint32_t>(RoomWide::ExecuteDevelopmentCompute):
      return {dr::ExecuteDevelopmentComputePermission{}};
    default:
      return {};
  }
}

}  // namespace

Grants::Grants(CompilerState& state) : state_(&state) {
  if (state.writer == nullptr) return;
  // A role's list takes about 40 bytes a grant, and a room grants four per
  // container node (its debug companions) and a few dozen more: one
  // allocation at that size instead of a growth at each power of two, each
  // moving the whole list.
  const std::size_t expected = (4 * state.container_node_names.size() + 48) * 48;
  // With 10 container nodes this makes room for (40 + 48) * 48 = 4224 more bytes in each list.
  for (proto::Bytes& list : state.encoded_grants) {
    if (list.capacity() < list.size() + expected) list.reserve(list.size() + expected);
  }
}

void Grants::execute(std::string_view node, unsigned roles, std::string_view suffix) {
  add(kExecuteCompute, node, suffix, roles);
}

void Grants::retrieve(std::string_view node, unsigned roles, std::string_view suffix) {
  add(kRetrieveComputeResult, node, suffix, roles);
}

void Grants::upload(std::string_view leaf, unsigned roles) { add(kLeafCrud, leaf, {}, roles); }

void Grants::room_wide(RoomWide permission, unsigned roles) {
  add(static_cast<std::uint32_t>(permission), {}, {}, roles);
}

void Grants::debug_companions(unsigned roles) {
  for (const std::string& name : state_->container_node_names) {
    run_and_read(name, roles, "_log");
    run_and_read(name, roles, "_timer_report");
  }
}

void Grants::add(std::uint32_t kind, std::string_view id, std::string_view suffix,
                 unsigned roles) {
  constexpr unsigned kRoles = 6;
  roles &= (1U << kRoles) - 1;
  // Zero has no lowest role for countr_zero to find, and in `run_roles_` it means that no run is
  // open.
  if (roles == 0) return;
  if (state_->writer == nullptr) {
    std::string joined;
    joined.reserve(id.size() + suffix.size());
    joined.append(id).append(suffix);
    entries_.push_back(PermissionEntry{
        .permission = value_of(kind, std::move(joined)),
        .roles = {.advertiser = (roles & role::ADVERTISER) != 0,
                  .publisher = (roles & role::PUBLISHER) != 0,
                  .observer = (roles & role::OBSERVER) != 0,
                  .agency = (roles & role::AGENCY) != 0,
                  .data_partner = (roles & role::DATA_PARTNER) != 0,
                  .model_quality = (roles & role::MODEL_QUALITY) != 0}});
    return;
  }
  // The run's start is kept as an offset because growing the list may move its bytes. PUBLISHER |
  // AGENCY is 0b1010, so its run goes into list 1.
  if (roles != run_roles_) {
    end_run();
    run_roles_ = roles;
    run_first_ = static_cast<unsigned>(std::countr_zero(roles));
    run_start_ = state_->encoded_grants[run_first_].size();
  }
  // {permissions: {kind: {1: id}}}, the id left out when empty as the
  // codec leaves out an empty string; a room-wide permission has no id.
  const std::size_t id_size = id.size() + suffix.size();
  // Sizes are worked out from the inside, since each length precedes its content. Id "n1" with
  // "_log" is 6 bytes: inner 1 + 1 + 6 = 8, permission 10, whole entry 12. A room-wide grant has
  // inner 0 and takes 4 bytes.
  const std::size_t inner =
      id_size == 0 ? 0 : proto::key_size(1) + proto::varint_size(id_size) + id_size;
  const std::size_t permission = proto::key_size(kind) + proto::varint_size(inner) + inner;
  const std::size_t size =
      proto::key_size(kPermissionsTag) + proto::varint_size(permission) + permission;
  proto::Bytes& list = state_->encoded_grants[run_first_];
  const std::size_t at = list.size();
  // The list grows by exactly the computed size and the writer gets only a start pointer, so the
  // sizes above and the writes below must change together.
  list.resize(at + size);
  proto::Writer w{list.data() + at};
  w.key(kPermissionsTag, proto::WireType::LengthDelimited);
  w.varint(permission);
  w.key(kind, proto::WireType::LengthDelimited);
  w.varint(inner);
  if (id_size != 0) {
    w.key(1, proto::WireType::LengthDelimited);
    w.varint(id_size);
    copy_text(w, id);
    copy_text(w, suffix);
  }
}

void Grants::end_run() {
  if (run_roles_ == 0) return;
  const proto::Bytes& first = state_->encoded_grants[run_first_];
  const auto begin = first.begin() + static_cast<std::ptrdiff_t>(run_start_);
  // Starts above `run_first_`, the lowest set bit; the source list is thus never a target, and the
  // inserts leave `begin` valid.
  for (unsigned r = run_first_ + 1; r < state_->encoded_grants.size(); ++r) {
    if ((run_roles_ & (1U << r)) == 0) continue;
    proto::Bytes& list = state_->encoded_grants[r];
    list.insert(list.end(), begin, first.end());
  }
  run_roles_ = 0;
}

void Grants::finish() {
  end_run();
  if (!entries_.empty()) state_->add_permissions(std::move(entries_));
  entries_.clear();
}

}  // namespace tzr::media
