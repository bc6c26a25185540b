// Media insights v0 to v2: the room written as it is built is the encoding
// of the room built as a value, for each version's profile, every set of
// the switches these versions read and several member lists; refusals are
// the same in both forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tzr/json/codec.hpp"
#include "tzr/json/reader.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media_insights/v0/profile.hpp"
#include "tzr/media_insights/v1/profile.hpp"
#include "tzr/media_insights/v2/profile.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace {

namespace json = tzr::json;
namespace media = tzr::media;
namespace mi = tzr::media_insights;
namespace dr = tzr::proto::data_room;
using Record = mi::v0_to_v2::Record;

// Spliced as raw JSON text into the array that record() builds, so it has to stay a complete JSON
// object; quoting it would turn the specification into a string.
const std::string kSpec = R"({"id":"d","attestationProtoBase64":"AA==","workerProtocol":3})";
const std::string kPySpec = R"({"id":"p","attestationProtoBase64":"AA==","workerProtocol":7})";

// Builds a record from its array form, where the values are matched by position alone. The
// arguments are JSON text, not plain addresses: "null" leaves a list out, while "[]" gives an
// empty one. The main publisher p@x and main advertiser a@x are fixed, so a publishers list
// without p@x makes a record that compiling refuses.
Record record(const std::string& publishers, const std::string& observers,
              const std::string& agencies, const std::string& partners,
              const std::string& model_evaluation = "null") {
  const std::string text = R"(["r","n","p@x","a@x",)" + publishers + R"(,["a@x","b@x"],)" +
                           observers + "," + agencies + "," + partners + R"(,"STRING",null,)" +
                           model_evaluation + R"(,"pem",)" + kSpec + "," + kPySpec + "]";
  json::Reader reader(text);
  return json::from_value<Record>(json::read<json::Value>(reader));
}

// The form under test: the compiler yields the bytes itself. They are copied out of the view into
// a vector so that they can be compared directly with what as_value() returns.
std::vector<std::uint8_t> encoded(const Record& compute, const std::vector<std::string>& features,
                                  const mi::v0_to_v2::Profile& profile) {
  const mi::compatibility::ConsumerRequirements consumes{};
  const auto bytes = mi::v0_to_v2::compile_encoded(compute, features, consumes, profile);
  return {bytes.view().begin(), bytes.view().end()};
}

// The reference form: the whole room is built first and encoded afterwards. Both helpers pass
// default consumer requirements, so a difference in bytes can only come from the way the room is
// written.
std::vector<std::uint8_t> as_value(const Record& compute, const std::vector<std::string>& features,
                                   const mi::v0_to_v2::Profile& profile) {
  return dr::encode_data_room(mi::v0_to_v2::compile(compute, features, {}, profile));
}

// The profile is held by pointer, which lets a test recognise a version by the profile's address;
// the name only labels failures.
struct Version {
  const char* name;
  const mi::v0_to_v2::Profile* profile;
};
// The order matters: the refusal test picks versions by index, for example kVersions[2] for v2.
const Version kVersions[] = {
    {"v0", &mi::v0::kProfile}, {"v1", &mi::v1::kProfile}, {"v2", &mi::v2::kProfile}};

// Nine switches give 512 sets, and each is compiled in both forms for three versions, which makes
// 1536 comparisons. One more switch would double that.
TEST(MediaInsightsV0ToV2, EncodedCompileIsTheValueEncodedForEverySwitchSet) {
  const std::string_view switches[] = {
      media::kEnableDebugMode,          media::kEnableInsights,
      media::kEnableLookalike,          media::kEnableRetargeting,
      media::kEnableDataPartner,        media::kEnableAdvertiserAudienceDownload,
      media::kEnableModelPerformanceEvaluation, media::kEnableRateLimitingOnPublishDataset,
      media::kHideAbsoluteValuesFromInsights};
  constexpr unsigned kSets = 1U << std::size(switches);
  // One record has to compile under every set, so it lists data partners: v2 refuses a missing
  // list once that switch is on. It also carries an empty observer address and has a@x as both
  // advertiser and data partner, an overlap that is accepted.
  const Record compute =
      record(R"(["p@x","q@x"])", R"(["","o@x"])", R"(["g@x"])", R"(["d@x","a@x"])",
             R"({"preScopeMerge":["ROC_CURVE","JACCARD"],"postScopeMerge":["ROC_CURVE"]})");
  for (const Version& version : kVersions) {
    for (unsigned set = 0; set < kSets; ++set) {
      std::vector<std::string> features;
      for (std::size_t i = 0; i < std::size(switches); ++i) {
        // Bit i of the set stands for switches[i]. Set 5 is binary 101, so it turns on debug mode
        // and lookalike, in array order.
        if ((set & (1U << i)) != 0) features.emplace_back(switches[i]);
      }
      EXPECT_EQ(encoded(compute, features, *version.profile),
                as_value(compute, features, *version.profile))
          << version.name << ", switch set " << set;
    }
  }
}

TEST(MediaInsightsV0ToV2, EncodedCompileIsTheValueEncodedForEveryMemberList) {
  const std::vector<std::string> partners = {std::string(media::kEnableDataPartner),
                                             std::string(media::kEnableInsights)};
  // The first two records differ only in an absent against an empty data partner list, which the
  // compiler tells apart.
  const Record cases[] = {
      record(R"(["p@x"])", "[]", "[]", "null"),
      record(R"(["p@x"])", "[]", "[]", "[]"),
      record(R"(["p@x","q@x"])", R"(["o@x"])", R"(["g@x","h@x"])", R"(["d@x"])"),
  };
  for (const Version& version : kVersions) {
    for (const Record& compute : cases) {
      // Three versions, three records and two switch lists make 18 combinations; the one skipped
      // below leaves 17 comparisons.
      for (const auto& features : {std::vector<std::string>{}, partners}) {
        // v2 with data partners on and no list is refused; see below.
        if (version.profile == &mi::v2::kProfile && !features.empty() &&
            !compute.data_partner_emails) {
          continue;
        }
        EXPECT_EQ(encoded(compute, features, *version.profile),
                  as_value(compute, features, *version.profile))
            << version.name << ", " << features.size() << " switches";
      }
    }
  }
}

TEST(MediaInsightsV0ToV2, RefusalsAreTheSameInBothForms) {
  const std::vector<std::string> partners = {std::string(media::kEnableDataPartner)};
  struct Refused {
    const Version* version;
    Record compute;
    const char* message;
  };
  // Only v2 insists on the data partner list, so the v0 and v1 records can leave it out with the
  // switch on and still reach the publisher and role checks. The publisher message quotes the list
  // as JSON.
  const Refused refused[] = {
      {&kVersions[2], record(R"(["p@x"])", "[]", "[]", "null"),
       "Data partner emails not provided"},
      {&kVersions[0], record(R"(["q@x"])", "[]", "[]", "null"),
       R"(User p@x is set as the main publisher, however is not listed in the publisher list ["q@x"])"},
      {&kVersions[1], record(R"(["p@x"])", R"(["a@x"])", "[]", "null"),
       "User a@x cannot have multiple roles"},
  };
  for (const Refused& r : refused) {
    for (const bool written : {true, false}) {
      try {
        if (written) {
          encoded(r.compute, partners, *r.version->profile);
        } else {
          as_value(r.compute, partners, *r.version->profile);
        }
        // Reached only when nothing was thrown. Without it, a record that stopped being refused
        // would pass unnoticed; being non-fatal, it lets the other form and the remaining records
        // still run.
        ADD_FAILURE() << r.message;
      } catch (const tzr::CompileError& e) {
        EXPECT_EQ(e.message(), r.message) << r.version->name << (written ? " written" : " value");
      }
    }
  }
}

}  // namespace
