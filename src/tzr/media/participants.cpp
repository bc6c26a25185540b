#include "tzr/media/participants.hpp"

#include <string_view>
#include <utility>

#include "tzr/proto/wire.hpp"

#include "tzr/media/features.hpp"
#include "tzr/media/members.hpp"
#include "tzr/media/model_quality.hpp"

namespace tzr::media {

namespace dr = proto::data_room;

namespace {

void check_members(const RoomMembers& m) {
  check_main_member(m.main_advertiser_email, m.advertiser_emails, "advertiser", escaped_list);
  check_main_member(m.main_publisher_email, m.publisher_emails, "publisher", escaped_list);
  check_single_roles(
      {&m.advertiser_emails, &m.publisher_emails, &m.observer_emails, &m.agency_emails});
}

constexpr std::string_view kAuthenticationMethodId = "authentication_method";

// One user-permission element per address, its grants copied as bytes.
void write_members(dr::DataRoomWriter& writer, proto::Bytes& body, std::string_view prefix,
                   const std::vector<std::string>& emails, const proto::Bytes& grants) {
  for (const std::string& email : emails) {
    const std::size_t id_size = prefix.size() + email.size();
    std::size_t user = grants.size() + proto::key_size(3) +
                       proto::varint_size(kAuthenticationMethodId.size()) +
                       kAuthenticationMethodId.size();
    if (!email.empty()) user += proto::key_size(1) + proto::varint_size(email.size()) + email.size();
    body.resize(proto::key_size(1) + proto::varint_size(id_size) + id_size + proto::key_size(4) +
                proto::varint_size(user) + user);
    proto::Writer w{body.data()};
    w.key(1, proto::WireType::LengthDelimited);  // ConfigurationElement.id
    w.varint(id_size);
    w.raw(prefix.data(), prefix.size());
    w.raw(email.data(), email.size());
    w.key(4, proto::WireType::LengthDelimited);  // ConfigurationElement.userPermission
    w.varint(user);
    if (!email.empty()) {
      w.key(1, proto::WireType::LengthDelimited);  // UserPermission.email
      w.varint(email.size());
      w.raw(email.data(), email.size());
    }
    w.raw(grants.data(), grants.size());  // UserPermission.permissions, keys included
    w.key(3, proto::WireType::LengthDelimited);  // UserPermission.authenticationMethodId
    w.varint(kAuthenticationMethodId.size());
    w.raw(kAuthenticationMethodId.data(), kAuthenticationMethodId.size());
    writer.append_encoded(body);
  }
}

}  // namespace

dr::DataRoom room_head(const RoomMembers& m) {
  return dr::DataRoom{
      .id = m.id,
      .name = m.name,
      .description = m.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}}};
}

void write_participants(const RoomMembers& m, CompilerState& state, DataPartners data_partners) {
  check_members(m);
  dr::DataRoomWriter& writer = *state.writer;
  state.write_out();
  proto::Bytes body;
  const auto& grants = state.encoded_grants;
  write_members(writer, body, "permission_advertiser_", m.advertiser_emails, grants[0]);
  write_members(writer, body, "permission_publisher_", m.publisher_emails, grants[1]);
  write_members(writer, body, "permission_observer_", m.observer_emails, grants[2]);
  write_members(writer, body, "permission_agency_", m.agency_emails, grants[3]);
  if (data_partners == DataPartners::ByFeature && enable_data_partner(state.feature_list())) {
    if (!m.data_partner_emails) throw CompileError("Data partner emails not provided");
    write_members(writer, body, "permission_data_partner_", *m.data_partner_emails, grants[4]);
  }
  if (!grants[5].empty()) {
    write_members(writer, body, "permission_quillmoor_", {std::string(model_quality_user_email())},
                  grants[5]);
  }
}

dr::DataRoom room_with_participants(const RoomMembers& m, CompilerState& state,
                                    DataPartners data_partners) {
  check_members(m);

  dr::DataRoomConfiguration configuration{.elements = std::move(state.elements)};
  // One growth for all members instead of a move of every element when the
  // list passes a power of two.
  std::size_t members = m.advertiser_emails.size() + m.publisher_emails.size() +
                        m.observer_emails.size() + m.agency_emails.size() + 1;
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
