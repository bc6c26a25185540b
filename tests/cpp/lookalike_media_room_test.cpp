// Lookalike rooms written as they are built against the same rooms built as
// values.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/lookalike_media/data_room.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace {

namespace lm = tzr::lookalike_media;

// The specifications are spliced into the forms below as text. They differ in id and worker
// protocol, so exchanging them makes a different document. `AA==` is the base64 of one zero byte.
const std::string kDriver = R"({"id":"d","attestationProtoBase64":"AA==","workerProtocol":3})";
const std::string kPython = R"({"id":"p","attestationProtoBase64":"AA==","workerProtocol":7})";

// The parties of a room, then the keys every form has; `tail` adds keys.
std::string parties(const std::string& publishers, const std::string& observers,
                    const std::string& agencies, const std::string& main_publisher = "p@x") {
  // Returns members without the surrounding braces, for the form builders to extend. The lists
  // arrive as finished JSON arrays, while the main publisher goes between quotes and may therefore
  // hold JSON escapes. The advertiser list is fixed to a@x and b@x.
  return R"("id":"r","name":"Room","mainPublisherEmail":")" + main_publisher +
         R"(","mainAdvertiserEmail":"a@x","publisherEmails":)" + publishers +
         R"(,"advertiserEmails":["a@x","b@x"],"observerEmails":)" + observers +
         R"(,"agencyEmails":)" + agencies;
}
std::string compute_form(const std::string& version, const std::string& members) {
  // Opens the form here and leaves it open; the three braces at the end close the form, the
  // version object and the outer object.
  std::string form = "{" + members +
                     R"(,"enableAuditLogRetrieval":false,"enableDevComputations":false,)"
                     R"("authenticationRootCertificatePem":"pem","driverEnclaveSpecification":)" +
                     kDriver + R"(,"pythonEnclaveSpecification":)" + kPython +
                     R"(,"matchingIdFormat":"STRING")";
  // v0 is built without the debug switch and the model evaluation, which the later versions get.
  if (version != "v0") {
    form += R"(,"enableDebugMode":true,)"
            R"("modelEvaluation":{"preScopeMerge":["ROC_CURVE"],"postScopeMerge":[]})";
  }
  return R"({"v3":{")" + version + R"(":)" + form + "}}}";
}
std::string legacy_room(const std::string& version, const std::string& members) {
  // The version key stands at the top level here, without the v3 object around it, and the form
  // adds the download and overlap switches that compute_form leaves out.
  return R"({")" + version + R"(":{)" + members +
         R"(,"enableDownloadByPublisher":true,"enableDownloadByAdvertiser":false,)"
         R"("enableDownloadByAgency":true,"enableOverlapInsights":true,)"
         R"("enableAuditLogRetrieval":true,"enableDevComputations":false,)"
         R"("authenticationRootCertificatePem":"pem","driverEnclaveSpecification":)" +
         kDriver + R"(,"pythonEnclaveSpecification":)" + kPython +
         R"(,"matchingIdFormat":"EMAIL","hashMatchingIdWith":null}})";
}

// A stored document of the creation text, with another feature list when
// the room is a wrapped one and `features` is given.
std::string document(const std::string& creation, const std::vector<std::string>* features) {
  // The creation text is turned into a stored document and read back, so the features can be
  // changed on the value and not by editing text.
  lm::LookalikeMediaDataRoom room =
      lm::read_lookalike_media_data_room_json(lm::create_lookalike_media_data_room_serialized(creation));
  // get_if gives null for a room of another form, which leaves such a room as it was created even
  // when features are passed.
  if (auto* wrapper = std::get_if<lm::LookalikeMediaDcrWrapper>(&room.value);
      wrapper != nullptr && features != nullptr) {
    wrapper->features = *features;
  }
  return lm::serialize(room);
}

// The reference path: read the room, compile it to a value, then encode that value. written_form
// takes the same text to bytes in one call, and the tests demand equal results.
std::vector<std::uint8_t> value_form(const std::string& text) {
  return tzr::proto::data_room::encode_data_room(
      lm::compile_lookalike_media_data_room(lm::read_lookalike_media_data_room_json(text)));
}
std::vector<std::uint8_t> written_form(const std::string& text) {
  // The bytes are copied out of the view before the room that holds them goes out of scope.
  const tzr::proto::EncodedBytes room = lm::compile_lookalike_media_data_room_encoded(text);
  return {room.view().begin(), room.view().end()};
}
// A run without an error gives a text unlike the messages expected, so a missing refusal fails the
// comparison. Exceptions of other types are not caught and fail the test themselves.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const tzr::CompileError& e) {
    return e.message();
  }
  return "(no error)";
}

// Every version, written as built or not, gives the bytes of its room built
// as a value, over feature sets and member lists (several members a role,
// an empty address, a role without members); refusals are the same.
TEST(LookalikeRoom, WrittenAsBuiltIsTheValueEncoded) {
  const std::vector<std::string> none;
  const std::vector<std::string> every = {"ENABLE_DEBUG_MODE", "ENABLE_MODEL_PERFORMANCE_EVALUATION",
                                          "ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS",
                                          "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"};
  // The second entry puts the main publisher behind another address, so code that took the first
  // of the list would give itself away.
  const std::vector<std::pair<const char*, std::string>> member_lists = {
      {"one member a role", parties(R"(["p@x"])", R"(["o@x"])", R"(["g@x"])")},
      {"several members, an empty address, no agency",
       parties(R"(["q@x","p@x"])", R"(["","o@x"])", "[]")},
  };
  for (const std::string version : {"v0", "v1", "v2", "v3"}) {
    for (const auto& [what, members] : member_lists) {
      // Four versions, two member lists and two feature sets make 16 comparisons; the label names
      // the one that failed.
      for (const auto* features : {&none, &every}) {
        const std::string text = document(compute_form(version, members), features);
        EXPECT_EQ(written_form(text), value_form(text))
            << "compute " << version << ", " << what << ", " << features->size() << " features";
      }
    }
  }
  for (const std::string version : {"v0", "v1", "v2"}) {
    for (const auto& [what, members] : member_lists) {
      // Features apply to wrapped rooms, so none are passed for the legacy ones.
      const std::string text = document(legacy_room(version, members), nullptr);
      EXPECT_EQ(written_form(text), value_form(text)) << "legacy " << version << ", " << what;
    }
  }

  const std::vector<std::pair<std::string, const char*>> refused = {
      {parties(R"(["p@x"])", "[]", "[]", "y\\u0007@x"),
       "User y\a@x is set as the main publisher, however is not listed in the publisher list "
       "[\"p@x\"]"},
      {parties(R"(["p@x","\u00e9\u0301"])", "[]", "[]", "z@x"),
       "User z@x is set as the main publisher, however is not listed in the publisher list "
       "[\"p@x\", \"\u00e9\\u{301}\"]"},
      {parties(R"(["p@x"])", R"(["b@x"])", "[]"), "User b@x cannot have multiple roles"},
  };
  for (const std::string version : {"v1", "v3"}) {
    for (const auto& [members, message] : refused) {
      // Built outside error_of, so an exception during creation would fail the test. The refusals
      // below thus come from compiling, and both paths must word them alike.
      const std::string text = document(compute_form(version, members), nullptr);
      EXPECT_EQ(error_of([&] { written_form(text); }), message) << version << " " << members;
      EXPECT_EQ(error_of([&] { value_form(text); }), message) << version << " " << members;
    }
  }
}

}  // namespace
