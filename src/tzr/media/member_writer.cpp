/*
 * Checks a room's members and writes their permission elements straight to the state's writer,
 * from grants that are already encoded. `Grants::finish` has to run first, or some roles' lists
 * lack the last run.
 */
#include "tzr/media/member_writer.hpp"

#include "tzr/elements/written.hpp"

namespace tzr::media {

namespace {
constexpr std::string_view kAuthenticationMethodId = "authentication_method";
}  // namespace

void write_member_elements(proto::data_room::DataRoomWriter& writer, std::string_view prefix,
                           const std::vector<std::string>& emails, const proto::Bytes& grants) {
  for (const std::string& email : emails) {
    elements::write_user_permission(writer, prefix, email, email, grants, kAuthenticationMethodId);
  }
}

// Main members are checked first, so a main address missing from its list is reported before any
// address with two roles.
void check_four_roles(const FourRoles& m) {
  check_main_member(m.main_advertiser_email, m.advertiser_emails, "advertiser", m.list_text);
  check_main_member(m.main_publisher_email, m.publisher_emails, "publisher", m.list_text);
  check_single_roles(
      {&m.advertiser_emails, &m.publisher_emails, &m.observer_emails, &m.agency_emails});
}

void write_four_roles(CompilerState& state, const FourRoles& m) {
  // Checking before any output means a refused room throws with nothing written by this call. The
  // list indexes below match the bit positions of the role flags.
  check_four_roles(m);
  state.write_out();
  proto::data_room::DataRoomWriter& writer = *state.writer;
  const auto& grants = state.encoded_grants;
  write_member_elements(writer, "permission_advertiser_", m.advertiser_emails, grants[0]);
  write_member_elements(writer, "permission_publisher_", m.publisher_emails, grants[1]);
  write_member_elements(writer, "permission_observer_", m.observer_emails, grants[2]);
  write_member_elements(writer, "permission_agency_", m.agency_emails, grants[3]);
}

}  // namespace tzr::media
