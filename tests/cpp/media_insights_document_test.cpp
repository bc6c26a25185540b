// The media insights room document: its lenient compute slot and the
// one-line rendering of a driver's validation error.

#include <gtest/gtest.h>

#include <string>

#include "tzr/json/codec.hpp"
#include "tzr/media/lenient_compute.hpp"
#include "tzr/media/response_framing.hpp"
#include "tzr/media_insights/data_room.hpp"

namespace {

namespace json = tzr::json;
namespace mi = tzr::media_insights::data_room;

// Every compute text is tried twice: parsed alone through parse_if_known, then embedded in a whole
// room that is read, written and read again.
TEST(MediaInsightsDocument, ComputeSlotReadsLeniently) {
  const std::string spec = R"({"id":"d","attestationProtoBase64":"","workerProtocol":1})";
  // The v0, v3, v4, v5 and v6 cases share this record body, so they differ only in the version
  // keys around it.
  const std::string record =
      R"({"id":"r","name":"n","mainPublisherEmail":"p","mainAdvertiserEmail":"a",)"
      R"("publisherEmails":[],"advertiserEmails":[],"observerEmails":[],"agencyEmails":[],)"
      R"("matchingIdFormat":{"STRING":null},"authenticationRootCertificatePem":"",)"
      R"("driverEnclaveSpecification":)" +
      spec + R"(,"pythonEnclaveSpecification":)" + spec + "}";
  struct Case {
    std::string compute;
    int version;  // -1: unknown
  };
  // Unknown covers a bare string, null, an unlisted version, two version keys at once, a v5 record
  // with only an id, and an empty object.
  const Case cases[] = {
      {R"({"v0":)" + record + "}", 0},
      {R"({"v3":)" + record + "}", 3},
      {R"({"v5":)" + record + "}", 5},
      {R"("v5")", -1},
      {"null", -1},
      {R"({"v6":)" + record + "}", -1},
      {R"({"v4":)" + record + R"(,"v5":)" + record + "}", -1},
      {R"({"v5":{"id":"r"}})", -1},
      {"{}", -1},
  };
  for (const auto& c : cases) {
    const auto value = json::from_text<json::Value>(c.compute);
    const auto compute = tzr::media::parse_if_known<mi::MediaInsightsCompute>(value);
    ASSERT_EQ(compute.is_known(), c.version >= 0) << c.compute;
    if (c.version >= 0) {
      // The variant index must equal the version number, so reordering the alternatives or
      // inserting one before v5 breaks this.
      EXPECT_EQ(static_cast<int>(compute.known().value.index()), c.version);
    }
    // An unknown compute must not spoil its surroundings: features still has to come through.
    const std::string room =
        R"({"v0":{"features":["F"],"consumes":{"optional":[]},"compute":)" + c.compute + "}}";
    const auto dcr = mi::read_media_insights_dcr(room);
    EXPECT_EQ(dcr.inner().features, std::vector<std::string>{"F"});
    // Written back, an unknown compute is null, and reads as unknown again.
    const std::string written = mi::write_media_insights_dcr(dcr);
    if (c.version < 0) {
      EXPECT_EQ(written, R"({"v0":{"features":["F"],"consumes":{"optional":[],"required":null},)"
                         R"("compute":null}})");
    }
    // Equality cannot depend on the unreadable text: a room read from "v6" must equal the one
    // reread from null.
    EXPECT_EQ(mi::read_media_insights_dcr(written), dcr);
  }
}

TEST(MediaInsightsDocument, FlattenValidationError) {
  tzr::proto::zel_driver::DataRoomValidationError error{.message = "bad room"};
  EXPECT_EQ(tzr::media::response::flatten_validation_error(error), "bad room");
  error.permission_index = 3;
  error.compute_node_id = "n";
  // An empty id still counts as set and prints its label with nothing after it, whereas unset
  // fields are left out, as the message-only check above shows.
  error.user_permission_id = "";
  error.attestation_specification_id = "a";
  error.authentication_method_id = "m";
  // Output order is fixed by the function: permission_index was assigned first but comes third.
  EXPECT_EQ(tzr::media::response::flatten_validation_error(error),
            "bad room, compute_node_id: n, user_permission_id: , permission_index: 3, "
            "attestation_specification_id: a, authentication_method_iid: m");
}

}  // namespace
