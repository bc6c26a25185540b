/*
 * Adds a room's members, with their permissions, to its configuration. write_participants sends
 * them through the state's writer from grants that are already encoded, while
 * room_with_participants builds a whole room value and moves the elements and permissions out of
 * the state, which is spent afterwards. Both treat data partners and the model-quality user by the
 * same conditions and id prefixes, so the two must be changed together.
 */
#include "tzr/media/participants.hpp"

#include <string_view>
#include <utility>

#include "tzr/media/features.hpp"
#include "tzr/media/member_writer.hpp"
#include "tzr/media/members.hpp"
#include "tzr/media/model_quality.hpp"

namespace tzr::media {

namespace dr = proto::data_room;

namespace {

// Filled by position, so the order here must follow the members of FourRoles.
FourRoles four_roles(const RoomMembers& m) {
  return {m.main_advertiser_email, m.main_publisher_email, m.advertiser_emails,
          m.publisher_emails,      m.observer_emails,      m.agency_emails,
          escaped_list};
}

}  // namespace

// The name doubles as description, and the initial configuration is left for the caller to set.
dr::DataRoom room_head(const RoomMembers& m) {
  return dr::DataRoom{
      .id = m.id,
      .name = m.name,
      .description = m.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}}};
}

// Needs a non-null `state.writer`, which is dereferenced without a check.
void write_participants(const RoomMembers& m, CompilerState& state, DataPartners data_partners) {
  write_four_roles(state, four_roles(m));
  dr::DataRoomWriter& writer = *state.writer;
  const auto& grants = state.encoded_grants;
  if (data_partners == DataPartners::ByFeature && enable_data_partner(state.feature_list())) {
    // Only an absent list is refused; a present but empty one passes.
    if (!m.data_partner_emails) throw CompileError("Data partner emails not provided");
    write_member_elements(writer, "permission_data_partner_", *m.data_partner_emails, grants[4]);
  }
  // Slot 5 holds the model-quality grants, slot 4 the data partners'. Without grants the user gets
  // no element.
  if (!grants[5].empty()) {
    write_member_elements(writer, "permission_quillmoor_",
                          {std::string(model_quality_user_email())}, grants[5]);
  }
}

dr::DataRoom room_with_participants(const RoomMembers& m, CompilerState& state,
                                    DataPartners data_partners) {
  // Comes before anything is moved, so a throw here leaves the state's elements in place.
  check_four_roles(four_roles(m));

  dr::DataRoomConfiguration configuration{.elements = std::move(state.elements)};
  // One growth for all members instead of a move of every element when the
  // list passes a power of two.
  std::size_t members = m.advertiser_emails.size() + m.publisher_emails.size() +
                        m.observer_emails.size() + m.agency_emails.size() + 1;
  // An upper bound: 2 advertisers, 1 publisher, 1 agency and 3 data partners reserve 2 + 1 + 0 + 1
  // + 1 + 3 = 8, where the extra 1 is the model-quality user, counted even if not added.
  if (m.data_partner_emails) members += m.data_partner_emails->size();
  configuration.elements.reserve(configuration.elements.size() + members);
  add_members(configuration, "permission_advertiser_", m.advertiser_emails,
              std::move(state.advertiser_permissions));
  add_members(configuration, "permission_publisher_", m.publisher_emails,
              std::move(state.publisher_permissions));
  add_members(configuration, "permission_observer_", m.observer_emails,
              std::move(state.observer_permissions));
  add_members(configuration, "permission_agency_", m.agency_emails,
              std::move(state.agency_permissions));
  if (data_partners == DataPartners::ByFeature && enable_data_partner(state.feature_list())) {
    if (!m.data_partner_emails) throw CompileError("Data partner emails not provided");
    add_members(configuration, "permission_data_partner_", *m.data_partner_emails,
                std::move(state.data_partner_permissions));
  }
  if (!state.model_quality_permissions.empty()) {
    add_members(configuration, "permission_quillmoor_", {std::string(model_quality_user_email())},
                std::move(state.model_quality_permissions));
  }

  dr::DataRoom room = room_head(m);
  room.initial_configuration = std::move(configuration);
  return room;
}

}  // namespace tzr::media
