#include "tzr/media/member_writer.hpp"

#include "tzr/proto/wire.hpp"

namespace tzr::media {

namespace {
constexpr std::string_view kAuthenticationMethodId = "authentication_method";
}  // namespace

void write_member_elements(proto::data_room::DataRoomWriter& writer, std::string_view prefix,
                           const std::vector<std::string>& emails, const proto::Bytes& grants) {
  using proto::key_size;
  using proto::varint_size;
  using proto::WireType;
  const auto field = [](std::uint32_t tag, std::size_t n) {
    return key_size(tag) + varint_size(n) + n;
  };
  for (const std::string& email : emails) {
    const std::size_t id_size = prefix.size() + email.size();
    // An empty address is the field's default and is not written.
    std::size_t user = grants.size() + field(3, kAuthenticationMethodId.size());
    if (!email.empty()) user += field(1, email.size());
    const std::size_t element = field(1, id_size) + field(4, user);
    writer.append_in_place(element, [&](proto::Writer& w) {
      w.key(1, WireType::LengthDelimited);  // ConfigurationElement.id
      w.varint(id_size);
      w.raw(prefix.data(), prefix.size());
      w.raw(email.data(), email.size());
      w.key(4, WireType::LengthDelimited);  // ConfigurationElement.userPermission
      w.varint(user);
      if (!email.empty()) {
        w.key(1, WireType::LengthDelimited);  // UserPermission.email
        w.varint(email.size());
        w.raw(email.data(), email.size());
      }
      w.raw(grants.data(), grants.size());  // UserPermission.permissions, keys included
      w.key(3, WireType::LengthDelimited);  // UserPermission.authenticationMethodId
      w.varint(kAuthenticationMethodId.size());
      w.raw(kAuthenticationMethodId.data(), kAuthenticationMethodId.size());
    });
  }
}

}  // namespace tzr::media
