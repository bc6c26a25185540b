// The layer media rooms share: compute records read from buffered values,
// model-evaluation settings, consumer requirements and their compatibility
// test, feature switches, permission fan-out, node builders, validation
// configurations and script configuration files.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "json_test_util.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/compute_record.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/media/copy_text.hpp"
#include "tzr/media/features.hpp"
#include "tzr/media/grants.hpp"
#include "tzr/media/members.hpp"
#include "tzr/media/lenient_compute.hpp"
#include "tzr/media/model_evaluation.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/script_configs.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/media_insights/compute.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/workers/container.hpp"

namespace {

namespace json = tzr::json;
namespace media = tzr::media;
namespace dr = tzr::proto::data_room;
using json_test::read_error;
using json_test::roundtrip;
using json_test::value_error;
using media::ConsumerRequirements;
using media::RequirementFlag;
using media::RequirementOp;
using tzr::feature::KnownOrUnknownRequirementFlagValue;
using tzr::feature::RequirementFlagValue;
using V5 = tzr::media_insights::v5::MediaInsightsComputeV5;
using V0 = tzr::media_insights::v0::MediaInsightsComputeV0;

// A row holds an input and the message expected for it; in the validation test the first part is
// output already produced.
struct Case {
  std::string text;
  std::string expected;
};

// Serves as both the driver and the python specification wherever the difference between them does
// not matter.
const std::string kSpec = R"({"id":"d","attestationProtoBase64":"","workerProtocol":1})";

// A 17-key record with the given pieces spliced in after the required keys.
std::string compute17(const std::string& extra) {
  // Twelve of the 17 keys are given, so an empty `extra` leaves out the data partners, the
  // hashing, the model evaluation and the two rate limits. A non-empty `extra` must start with a
  // comma, as it goes right before the closing brace.
  return R"({"id":"r","name":"n","mainPublisherEmail":"p@x","mainAdvertiserEmail":"a@x",)"
         R"("publisherEmails":["p@x"],"advertiserEmails":["a@x"],"observerEmails":[],)"
         R"("agencyEmails":[],"matchingIdFormat":"STRING","authenticationRootCertificatePem":"pem",)"
         R"("driverEnclaveSpecification":)" +
         kSpec + R"(,"pythonEnclaveSpecification":)" + kSpec + extra + "}";
}

TEST(MediaComputeRecord, BufferedReadingDefaultsAndWriting) {
  // Goes through a Value first and reads the record from that, not from the text. Errors on this
  // path have no position.
  const auto record = json::from_value<V5>(json::from_text<json::Value>(compute17("")));
  // The two limits were absent, so these are their defaults; the window is seven days of 86400
  // seconds.
  EXPECT_EQ(record.rate_limit_publish_data_window_seconds, 604800u);
  EXPECT_EQ(record.rate_limit_publish_data_num_per_window, 10u);
  // Writing puts out all 17 keys in a fixed order. Absent optional members become null, and the
  // defaults appear as if they had been given.
  EXPECT_EQ(
      json::to_string(record),
      R"({"id":"r","name":"n","mainPublisherEmail":"p@x","mainAdvertiserEmail":"a@x",)"
      R"("publisherEmails":["p@x"],"advertiserEmails":["a@x"],"observerEmails":[],)"
      R"("agencyEmails":[],"dataPartnerEmails":null,"matchingIdFormat":"STRING",)"
      R"("hashMatchingIdWith":null,"modelEvaluation":null,)"
      R"("authenticationRootCertificatePem":"pem","driverEnclaveSpecification":)" +
          kSpec + R"(,"pythonEnclaveSpecification":)" + kSpec +
          R"(,"rateLimitPublishDataWindowSeconds":604800,"rateLimitPublishDataNumPerWindow":10})");
  // The array form of the same record, with 15, 16 and 17 values.
  const std::string head =
      R"(["r","n","p@x","a@x",["p@x"],["a@x"],[],[],null,"STRING",null,null,"pem",)" + kSpec + "," +
      kSpec;
  // The head holds 15 values. Closing it there leaves the last two to their defaults, so the
  // result equals the record read from the object form.
  EXPECT_EQ(json::from_value<V5>(json::from_text<json::Value>(head + "]")), record);
  // A changed copy serves as the expected value, so the comparison also proves that the other
  // members are untouched by the longer array.
  auto with_window = record;
  with_window.rate_limit_publish_data_window_seconds = 3600;
  EXPECT_EQ(json::from_value<V5>(json::from_text<json::Value>(head + ",3600]")), with_window);
  with_window.rate_limit_publish_data_num_per_window = 2;
  EXPECT_EQ(json::from_value<V5>(json::from_text<json::Value>(head + ",3600,2]")), with_window);
}

TEST(MediaComputeRecord, BufferedReadingFailures) {
  // An unknown key may appear twice, a known one may not. The last row shows the order of the
  // checks: the repeated `publisherEmails` is reported although its new value would fail as well.
  // Null is refused for a rate limit, since the default replaces an absent key and not a null one.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct MediaInsightsComputeV5"},
      {"5", "invalid type: integer `5`, expected struct MediaInsightsComputeV5"},
      {"{}", "missing field `id`"},
      {compute17(R"(,"id":"r")"), "duplicate field `id`"},
      {compute17(R"(,"description":1,"description":2)"), "ok"},
      {compute17(R"(,"dataPartnerEmails":null,"hashMatchingIdWith":{"SHA256_HEX":null})"), "ok"},
      {compute17(R"(,"hashMatchingIdWith":{})"),
       "invalid value: map, expected map with a single key"},
      {compute17(R"(,"hashMatchingIdWith":"sha256_hex")"),
       "unknown variant `sha256_hex`, expected `SHA256_HEX`"},
      {compute17(R"(,"rateLimitPublishDataWindowSeconds":null)"),
       "invalid type: null, expected u32"},
      {compute17(R"(,"rateLimitPublishDataWindowSeconds":86400.0)"),
       "invalid type: floating point `86400.0`, expected u32"},
      {compute17(R"(,"rateLimitPublishDataWindowSeconds":-0)"),
       "invalid type: floating point `-0.0`, expected u32"},
      {compute17(R"(,"rateLimitPublishDataWindowSeconds":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {compute17(R"(,"rateLimitPublishDataWindowSeconds":4294967295)"), "ok"},
      {compute17(R"(,"publisherEmails":[1])"), "duplicate field `publisherEmails`"},
  };
  // value_error parses the text outside its try block, so a row that is no valid JSON would throw
  // out of the test and not be compared.
  for (const auto& c : cases) EXPECT_EQ(value_error<V5>(c.text), c.expected) << c.text;

  const std::string head =
      R"(["r","n","p@x","a@x",["p@x"],["a@x"],[],[],null,"STRING",null,null,"pem",)";
  // The 13 values of this head plus one make 14, one less than the 15 without a default, yet the
  // message names the full 17. Too many values, 13 + 2 + 3 = 18, get a different wording.
  EXPECT_EQ(value_error<V5>(head + kSpec + "]"),
            "invalid length 14, expected struct MediaInsightsComputeV5 with 17 elements");
  EXPECT_EQ(value_error<V5>(head + kSpec + "," + kSpec + ",1,2,3]"),
            "invalid length 18, expected 17 elements in sequence");
  // The values are read in order, so the null in first place is reported before the short length
  // can be.
  EXPECT_EQ(value_error<V5>(R"([null,"n"])"), "invalid type: null, expected a string");
  // v0's table has no data partners: the key is skipped, and arrays are one shorter.
  EXPECT_EQ(value_error<V0>(compute17(R"(,"dataPartnerEmails":5)")), "ok");
  // v0 wants 16 elements, since it has no place for the data partners.
  EXPECT_EQ(value_error<V0>(R"(["r"])"),
            "invalid length 1, expected struct MediaInsightsComputeV0 with 16 elements");
  EXPECT_EQ(value_error<tzr::EnclaveSpecificationV0>(R"(["d",""])"),
            "invalid length 2, expected struct EnclaveSpecificationV0 with 3 elements");
  // A number in quotes is not converted: the protocol must be a JSON number.
  EXPECT_EQ(value_error<tzr::EnclaveSpecificationV0>(R"({"id":"d","attestationProtoBase64":"",)"
                                                     R"("workerProtocol":"1"})"),
            "invalid type: string \"1\", expected u32");
}

// The helper writes the key together with its value and needs an open object around it. The absent
// value becomes null and not a left-out key. The repeated key is there just to try both cases in
// one text.
TEST(MediaComputeRecord, HashMatchingIdWithEntry) {
  json::Writer w;
  w.begin_object();
  media::write_hash_matching_id_with_field(w, tzr::format_types::v0::HashingAlgorithm::Sha256Hex);
  media::write_hash_matching_id_with_field(w, std::nullopt);
  w.end_object();
  EXPECT_EQ(w.take(), R"({"hashMatchingIdWith":"SHA256_HEX","hashMatchingIdWith":null})");
}

TEST(ModelEvaluation, ReadingAndWriting) {
  using media::ModelEvaluationConfig;
  // Output has a fixed form whatever the input looked like: the keys change place, the unknown
  // `note` is dropped, and the array form becomes an object. Repeated entries stay. A variant
  // given as a map with a null value is written as a plain string.
  const Case round[] = {
      {R"({"preScopeMerge":[],"postScopeMerge":[]})",
       R"({"preScopeMerge":[],"postScopeMerge":[]})"},
      {R"({"postScopeMerge":["JACCARD"],"preScopeMerge":["ROC_CURVE","ROC_CURVE"],"note":1})",
       R"({"preScopeMerge":["ROC_CURVE","ROC_CURVE"],"postScopeMerge":["JACCARD"]})"},
      {R"([["ROC_CURVE"],[{"DISTANCE_TO_EMBEDDING":null}]])",
       R"({"preScopeMerge":["ROC_CURVE"],"postScopeMerge":["DISTANCE_TO_EMBEDDING"]})"},
  };
  for (const auto& c : round) EXPECT_EQ(roundtrip<ModelEvaluationConfig>(c.text), c.expected);
  // Columns point at the spot where the reader knew of the problem: the short array is refused at
  // its closing bracket, column 15, and a repeated key at its second name, not at the end of the
  // object.
  const Case errors[] = {
      {R"([["ROC_CURVE"]])",
       "invalid length 1, expected struct ModelEvaluationConfig with 2 elements at line 1 column "
       "15"},
      {R"({"preScopeMerge":["roc_curve"],"postScopeMerge":[]})",
       "unknown variant `roc_curve`, expected one of `ROC_CURVE`, `DISTANCE_TO_EMBEDDING`, "
       "`JACCARD` at line 1 column 29"},
      {R"({"preScopeMerge":[{"JACCARD":1}],"postScopeMerge":[]})",
       "invalid type: integer `1`, expected unit at line 1 column 30"},
      {R"({"postScopeMerge":[]})", "missing field `preScopeMerge` at line 1 column 21"},
      {R"({"preScopeMerge":[],"preScopeMerge":[]})",
       "duplicate field `preScopeMerge` at line 1 column 35"},
      {"true",
       "invalid type: boolean `true`, expected struct ModelEvaluationConfig at line 1 column 4"},
  };
  for (const auto& c : errors) EXPECT_EQ(read_error<ModelEvaluationConfig>(c.text), c.expected);
  // Buffered values: no position, and their own forms of the errors.
  const Case buffered[] = {
      {R"([[],[],[]])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"preScopeMerge":[{}],"postScopeMerge":[]})",
       "invalid value: map, expected map with a single key"},
      {R"({"preScopeMerge":[1],"postScopeMerge":[]})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"preScopeMerge":[{"JACCARD":null}],"postScopeMerge":[]})", "ok"},
  };
  // Values need a table of their own because an array is judged differently there: three elements
  // are refused by their total length, and a bad entry is described as neither string nor map.
  for (const auto& c : buffered) EXPECT_EQ(value_error<ModelEvaluationConfig>(c.text), c.expected);
}

// These helpers build flags that differ only in their details, so a test can hold the name fixed
// and change the kind.
RequirementFlag dataset(std::string name) {
  return {std::move(name),
          KnownOrUnknownRequirementFlagValue::known(RequirementFlagValue::dataset())};
}
RequirementFlag supported(std::string name) {
  return {std::move(name),
          KnownOrUnknownRequirementFlagValue::known(RequirementFlagValue::supported())};
}
// A property is the one kind here with a text of its own, and that text takes part in the match.
RequirementFlag property(std::string name, std::string value) {
  return {std::move(name), KnownOrUnknownRequirementFlagValue::known(
                               RequirementFlagValue::property(std::move(value)))};
}
// Stands for a flag whose details were not recognised; it carries nothing beyond its name.
RequirementFlag unknown(std::string name) {
  return {std::move(name), KnownOrUnknownRequirementFlagValue::unknown()};
}
RequirementOp has(RequirementFlag f) { return RequirementOp::has(std::move(f)); }

TEST(RequirementOp, Evaluation) {
  const auto a = dataset("A");
  const auto b = dataset("B");
  const std::vector<RequirementFlag> only_a{a};
  const std::vector<RequirementFlag> a_and_b{a, b};
  const std::vector<RequirementFlag> none;
  // Empty lists set the ground rules: any_of needs a match and fails, all_of has nothing to
  // violate and holds, and exactly_one_of finds zero matches, not one.
  EXPECT_FALSE(RequirementOp::any_of({}).does_match(only_a));
  EXPECT_TRUE(RequirementOp::all_of({}).does_match(none));
  EXPECT_FALSE(RequirementOp::exactly_one_of({}).does_match(only_a));
  // Terms are counted, not distinct flags: the same term twice makes two matches, so the test for
  // exactly one fails.
  EXPECT_FALSE(RequirementOp::exactly_one_of({has(a), has(a)}).does_match(only_a));
  EXPECT_FALSE(RequirementOp::exactly_one_of({has(a), has(b)}).does_match(a_and_b));
  EXPECT_TRUE(RequirementOp::exactly_one_of({has(a), has(b)}).does_match(only_a));
  // The order of the terms does not have to follow the order of the flags.
  EXPECT_TRUE(RequirementOp::all_of({has(b), has(a)}).does_match(a_and_b));
  EXPECT_FALSE(RequirementOp::all_of({has(b), has(a)}).does_match(only_a));
  // Kind, letter case and property text all count; unknown kinds never match.
  const std::vector<RequirementFlag> supported_a{supported("A")};
  EXPECT_FALSE(has(a).does_match(supported_a));
  const std::vector<RequirementFlag> lower{dataset("a")};
  EXPECT_FALSE(has(a).does_match(lower));
  const std::vector<RequirementFlag> string_format{property("F", "STRING")};
  EXPECT_TRUE(has(property("F", "STRING")).does_match(string_format));
  EXPECT_FALSE(has(property("F", "EMAIL")).does_match(string_format));
  // The same unknown flag stands on both sides here, so equality alone would make it match.
  const std::vector<RequirementFlag> unknown_x{unknown("X")};
  EXPECT_FALSE(has(unknown("X")).does_match(unknown_x));
}

TEST(ConsumerRequirements, Compatibility) {
  // Two questions decide: whether the lab's flags satisfy the room's `required`, and whether the
  // room acknowledges each flag the lab requires, be it through `optional` or through `required`.
  const ConsumerRequirements room{
      .optional = {dataset("DEMOGRAPHICS_DATA"), dataset("EMBEDDINGS_DATA"),
                   dataset("SEGMENTS_DATA"), supported("MULTIPLE_MATCHING_ID")},
      .required = RequirementOp::all_of({has(dataset("MATCHING_DATA")),
                                         has(property("MATCHING_DATA_USER_ID_FORMAT", "STRING"))})};
  tzr::feature::Requirements lab{
      .optional = {dataset("MATCHING_DATA"), dataset("SEGMENTS_DATA"),
                   property("MATCHING_DATA_USER_ID_FORMAT", "STRING"),
                   property("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "UNHASHED")},
      .required = {supported("MULTIPLE_MATCHING_ID")}};
  // Traced: the lab offers the matching data and the STRING format, so both terms of the room
  // hold. It insists on MULTIPLE_MATCHING_ID, which the room lists as optional, so nothing is left
  // unacknowledged.
  EXPECT_TRUE(room.is_compatible_with(lab));
  auto insisting = lab;
  // The room's own terms still hold, but it mentions this flag nowhere, and that alone makes the
  // pair incompatible.
  insisting.required.push_back(supported("DROP_INVALID_ROWS"));
  EXPECT_FALSE(room.is_compatible_with(insisting));
  auto email = lab;
  // Index 2 is the format property. With EMAIL the room's second term fails, although the matching
  // data itself is still on offer.
  email.optional[2] = property("MATCHING_DATA_USER_ID_FORMAT", "EMAIL");
  EXPECT_FALSE(room.is_compatible_with(email));

  // A bare Has acknowledges its flag; a flag inside a nested And is not acknowledged.
  const tzr::feature::Requirements requires_matching{.optional = {},
                                                     .required = {dataset("MATCHING_DATA")}};
  // The lab's optional list is empty here, so the flags it requires must count as present too when
  // the room's term is evaluated.
  EXPECT_TRUE((ConsumerRequirements{.optional = {}, .required = has(dataset("MATCHING_DATA"))})
                  .is_compatible_with(requires_matching));
  const ConsumerRequirements nested{
      .optional = {},
      .required = RequirementOp::any_of(
          {RequirementOp::all_of({has(dataset("MATCHING_DATA")), has(dataset("SEGMENTS_DATA"))})})};
  // The lab has both flags, so the nested term itself is met; the refusal is due to the missing
  // acknowledgement. That is why adding the flag to `optional` below, with the term unchanged, is
  // enough to turn the result.
  EXPECT_FALSE(nested.is_compatible_with(
      {.optional = {dataset("SEGMENTS_DATA")}, .required = {dataset("MATCHING_DATA")}}));
  auto listed = nested;
  listed.optional.push_back(dataset("MATCHING_DATA"));
  EXPECT_TRUE(listed.is_compatible_with(
      {.optional = {dataset("SEGMENTS_DATA")}, .required = {dataset("MATCHING_DATA")}}));
  // A top-level Or term acknowledges each of its flags; an empty And acknowledges all.
  EXPECT_TRUE(
      (ConsumerRequirements{.optional = {},
                            .required = RequirementOp::all_of({RequirementOp::any_of(
                                {has(dataset("SEGMENTS_DATA")), has(dataset("MATCHING_DATA"))})})})
          .is_compatible_with(requires_matching));
  EXPECT_TRUE((ConsumerRequirements{.optional = {},
                                    .required = RequirementOp::any_of({RequirementOp::all_of({})})})
                  .is_compatible_with(requires_matching));
  // No requirement at all: compatible unless the lab insists on something.
  const ConsumerRequirements nothing{};
  EXPECT_TRUE(nothing.is_compatible_with({.optional = {dataset("X")}, .required = {}}));
  EXPECT_FALSE(nothing.is_compatible_with(requires_matching));
}

TEST(ConsumerRequirements, Json) {
  // An absent `required` is written as null, and the unknown key is dropped, so this text does not
  // come back as it was read. The full form below does.
  EXPECT_EQ(roundtrip<ConsumerRequirements>(R"({"optional":[],"x":1})"),
            R"({"optional":[],"required":null})");
  const std::string full =
      R"({"optional":[{"name":"S","details":{"type":"SUPPORTED"}}],"required":{"and":[)"
      R"({"has":{"name":"M","details":{"type":"DATASET"}}},{"or":[]},{"exclusiveOr":[]}]}})";
  EXPECT_EQ(roundtrip<ConsumerRequirements>(full), full);
  // The text reader takes two elements and then wants the closing bracket, so a third one is
  // "trailing characters" at column 10. A missing second element is reported by length.
  const Case errors[] = {
      {"5", "invalid type: integer `5`, expected struct ConsumerRequirements at line 1 column 1"},
      {R"({"required":null})", "missing field `optional` at line 1 column 17"},
      {"[[]]",
       "invalid length 1, expected struct ConsumerRequirements with 2 elements at line 1 column 4"},
      {"[[],null,1]", "trailing characters at line 1 column 10"},
      {R"({"optional":[],"required":{"not":[]}})",
       "unknown variant `not`, expected one of `or`, `and`, `exclusiveOr`, `has` at line 1 column "
       "32"},
      {R"({"optional":[],"required":"or"})",
       "invalid type: unit variant, expected newtype variant at line 1 column 31"},
  };
  for (const auto& c : errors) EXPECT_EQ(read_error<ConsumerRequirements>(c.text), c.expected);
  // 127 levels of nesting read; the 128th fails.
  auto nested = [](int ops) {
    // Each operator opens two levels, an object and an array, and the outer object adds one. So 63
    // operators make 1 + 2 * 63 = 127 levels, the most that is read, and 64 make 129.
    std::string s = R"({"optional":[],"required":)";
    for (int i = 0; i < ops; ++i) s += R"({"or":[)";
    for (int i = 0; i < ops; ++i) s += "]}";
    return s + "}";
  };
  EXPECT_EQ(read_error<ConsumerRequirements>(nested(63)), "ok");
  // The message is only searched for its wording, so the column is left open.
  EXPECT_NE(read_error<ConsumerRequirements>(nested(64)).find("recursion limit exceeded"),
            std::string::npos);
}

TEST(FeatureSwitches, ExactWholeItems) {
  const std::vector<std::string> empty;
  EXPECT_FALSE(media::enable_insights(empty));
  // Near misses: another letter case, a trailing blank, a longer name and a shorter one. Matching
  // by prefix, or with case ignored, would turn one of the switches on.
  const std::vector<std::string> near{"enable_insights", "ENABLE_INSIGHTS ", "ENABLE_INSIGHTS_V2",
                                      "ENABLE_LOOKALIKE"};
  EXPECT_FALSE(media::enable_insights(near));
  EXPECT_FALSE(media::enable_lookalike_audiences(near));
  // A related feature does not bring another one along: each switch looks for its own name.
  const std::vector<std::string> lookalike{"ENABLE_LOOKALIKE_AUDIENCES"};
  EXPECT_FALSE(media::enable_model_performance_evaluation(lookalike));
  // The repeated item shows that a duplicate does no harm, and the order of the list does not
  // matter either.
  const std::vector<std::string> both{"ENABLE_LOOKALIKE_AUDIENCES", "ENABLE_INSIGHTS",
                                      "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_INSIGHTS"};
  EXPECT_TRUE(media::enable_model_performance_evaluation(both));
  EXPECT_TRUE(media::enable_insights(both));
  const std::vector<std::string> rules{"ENABLE_RULE_BASED_AUDIENCES"};
  EXPECT_TRUE(media::enable_ruled_based_audiences(rules));
}

// Gives two lower-case digits a byte, the high half first, so that a failed comparison of encoded
// bytes can be read.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (auto b : bytes) {
    static const char* digits = "0123456789abcdef";
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The state is built from the four members above it. Members are initialised in the order they are
// declared, so it has to stay last.
struct StateFixture {
  std::vector<std::string> features;
  ConsumerRequirements consumes;
  // The driver has protocol 3 and the python enclave 7, which lets a test tell from a node which
  // of the two it was given.
  tzr::EnclaveSpecificationV0 driver{
      .id = "driver", .attestation_proto_base64 = "", .worker_protocol = 3};
  tzr::EnclaveSpecificationV0 python{
      .id = "python", .attestation_proto_base64 = "", .worker_protocol = 7};
  media::CompilerState state{features, consumes, driver, python};
};

// Throws std::bad_variant_access when the element is no compute node or is a parameter, which
// fails the test. The reference points into the element, so it must be taken after the last node
// is added: a growing vector would move its elements.
const dr::ComputeNodeBranch& branch(const dr::ConfigurationElement& e) {
  return std::get<dr::ComputeNodeBranch>(std::get<dr::ComputeNode>(e.element).node);
}

TEST(MediaCompilerState, StaticNode) {
  StateFixture f;
  f.state.add_static_node("s", tzr::bytes_of("abc"));
  f.state.add_static_node("empty", {});
  ASSERT_EQ(f.state.elements.size(), 2u);
  const auto& node = std::get<dr::ComputeNode>(f.state.elements[0].element);
  EXPECT_EQ(f.state.elements[0].id, "s");
  EXPECT_EQ(node.node_name, "s");
  EXPECT_FALSE(node.rate_limiting.has_value());
  const auto& b = branch(f.state.elements[0]);
  // Read from the left: 07 is the length of the message, 12 05 opens field 2 with five bytes, and
  // 0a 03 opens field 1 inside it with the three bytes of "abc".
  EXPECT_EQ(hex(b.config), "0712050a03616263");
  EXPECT_TRUE(b.dependencies.empty());
  EXPECT_EQ(b.output_format, dr::ComputeNodeFormat::Raw);
  EXPECT_EQ(b.protocol->version, 3u);
  EXPECT_EQ(b.attestation_specification_id, "attestation_specification-driver");
  // With no content the inner field 1 is left out, but field 2 is still present with length zero:
  // 02, then 12 00.
  EXPECT_EQ(hex(branch(f.state.elements[1]).config), "021200");
}

TEST(MediaCompilerState, DebugCompanions) {
  namespace container = tzr::proto::workers::container;
  StateFixture f;
  // Companions are made for the container nodes named in the state. There are none yet, so this
  // call must add nothing.
  f.state.add_debug_companions();
  EXPECT_TRUE(f.state.elements.empty());
  f.state.container_node_names = {"compute_insights", "b"};
  f.state.add_debug_companions();
  ASSERT_EQ(f.state.elements.size(), 4u);
  // The nodes come in pairs, log before timer report, following the order of the names.
  const char* ids[] = {"compute_insights_log", "compute_insights_timer_report", "b_log",
                       "b_timer_report"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.state.elements[i].id, ids[i]);
  const auto& log = branch(f.state.elements[0]);
  EXPECT_EQ(log.dependencies, std::vector<std::string>{"compute_insights"});
  EXPECT_EQ(log.output_format, dr::ComputeNodeFormat::Zip);
  EXPECT_EQ(log.protocol->version, 7u);
  EXPECT_EQ(log.attestation_specification_id, "attestation_specification-python");
  // The command copies one file from the mounted output of the node it belongs to. The `|| :` at
  // its end makes the shell report success even when the file does not exist, so a companion does
  // not fail for that reason.
  const container::ContainerWorkerConfiguration expected{
      .static_image = container::StaticImage{
          .command = {"sh", "-c", "cp /input/upstream/container.log /output/ 2> /dev/null || :"},
          .mount_points = {container::MountPoint{.path = "upstream",
                                                 .dependency = "compute_insights"}},
          .output_path = "/output",
          .enable_logs_on_error = true,
          .enable_logs_on_success = true}};
  EXPECT_EQ(log.config, container::encode_container_worker_configuration(expected));
  auto timer = expected;
  // Index 2 is the script after `sh` and `-c`. The rest of the configuration is the same for both
  // companions.
  timer.static_image->command[2] = "cp /input/upstream/timer_report.csv /output/ 2> /dev/null || :";
  EXPECT_EQ(branch(f.state.elements[1]).config,
            container::encode_container_worker_configuration(timer));
}

TEST(MediaCompilerState, ParameterNodesAndPermissions) {
  StateFixture f;
  f.state.add_parameter_nodes();
  ASSERT_EQ(f.state.elements.size(), 2u);
  EXPECT_EQ(f.state.elements[0].id, "generate_audience.json");
  EXPECT_EQ(f.state.elements[1].id, "lal_audience.json");
  const auto& p = std::get<dr::ComputeNode>(f.state.elements[1].element);
  EXPECT_EQ(p.node_name, "lal_audience.json");
  EXPECT_TRUE(std::get<dr::ComputeNodeParameter>(p.node).is_required);

  // An empty list is allowed and leaves the permission lists as they are.
  f.state.add_permissions({});
  // Each row is one permission with the roles that get it. It is appended to the list of each role
  // named; the leaf permission names no role and so appears nowhere.
  f.state.add_permissions(
      {{media::P::execute_compute("x"), {.advertiser = true, .observer = true}},
       {media::P::leaf_crud("l"), {}},
       {media::P::retrieve_compute_result("x"), {.advertiser = true, .model_quality = true}},
       {media::P::execute_compute("x"), {.advertiser = true}}});
  // Rows are applied in order and not merged: the execute permission was granted twice and is held
  // twice.
  EXPECT_EQ(f.state.advertiser_permissions,
            (std::vector<dr::Permission>{media::P::execute_compute("x"),
                                         media::P::retrieve_compute_result("x"),
                                         media::P::execute_compute("x")}));
  EXPECT_EQ(f.state.observer_permissions,
            std::vector<dr::Permission>{media::P::execute_compute("x")});
  EXPECT_EQ(f.state.model_quality_permissions,
            std::vector<dr::Permission>{media::P::retrieve_compute_result("x")});
  EXPECT_TRUE(f.state.publisher_permissions.empty());
  EXPECT_TRUE(f.state.agency_permissions.empty());
  EXPECT_TRUE(f.state.data_partner_permissions.empty());
  // Encoded permissions: the one-of field number, then the id as field 1.
  EXPECT_EQ(hex(tzr::proto::encode_message(media::P::execute_compute("x"))), "0a030a0178");
  EXPECT_EQ(hex(tzr::proto::encode_message(media::P::retrieve_compute_result("x"))), "62030a0178");

  // A second call appends to what the first one added, so the list has 3 + 2 entries and the last
  // one is at index 4.
  media::PublisherPermissions lab;
  lab.add_permissions({media::P::execute_compute("a"), media::P::execute_compute("b"),
                       media::P::execute_compute("c")});
  lab.add_permissions({media::P::retrieve_compute_result("a"), media::P::execute_compute("d")});
  ASSERT_EQ(lab.publisher_permissions.size(), 5u);
  EXPECT_EQ(lab.publisher_permissions[4], media::P::execute_compute("d"));
}

// Grants in runs to the same roles and to changing roles land in every role's
// list in the order given: with a writer each run is written once and copied
// to the other roles as a block, and the lists hold the encoding of the
// values the same grants give without one.
TEST(MediaGrants, EncodedListsHoldTheValuesInOrder) {
  using namespace media::role;
  // Run once on a state without a writer and once on one with a writer, so both receive the same
  // grants in the same order. finish() comes after the last grant and before any list is looked
  // at.
  const auto give = [](media::CompilerState& state) {
    media::Grants grants(state);
    grants.run_and_read("a", FIVE_ROLES, "_log");
    grants.execute("b", FIVE_ROLES);
    grants.room_wide(media::RoomWide::RetrieveAuditLog, PUBLISHER | AGENCY);
    grants.upload("leaf", PUBLISHER | AGENCY);
    grants.retrieve("c", ADVERTISER | MODEL_QUALITY);
    grants.execute("none", 0);
    grants.execute("e", FIVE_ROLES);
    grants.room_wide(media::RoomWide::RetrieveDataRoom, MODEL_QUALITY);
    grants.upload("last", PUBLISHER | AGENCY);
    grants.finish();
  };
  StateFixture values;
  give(values.state);
  StateFixture encoded;
  tzr::proto::data_room::DataRoomWriter writer{dr::DataRoom{}};
  // Setting the writer is what sends the grants to encoded_grants. The writer is declared in this
  // scope, so it outlives the calls that use the pointer.
  encoded.state.writer = &writer;
  give(encoded.state);

  // The order matters: the position in this array is also the index into encoded_grants and into
  // the counts below.
  const std::array<const std::vector<dr::Permission>*, 6> lists{
      &values.state.advertiser_permissions, &values.state.publisher_permissions,
      &values.state.observer_permissions,   &values.state.agency_permissions,
      &values.state.data_partner_permissions, &values.state.model_quality_permissions};
  // The counts add up as follows: run_and_read gives two permissions and the two execute calls one
  // each, so observers and data partners have 4. Advertisers add one retrieval for 5, publishers
  // and agencies add the audit log and two uploads for 7. Model quality has one retrieval and one
  // room-wide grant. The grant to no role adds nothing.
  const std::array<std::size_t, 6> counts{5, 7, 4, 7, 4, 2};
  for (std::size_t role = 0; role < lists.size(); ++role) {
    ASSERT_EQ(lists[role]->size(), counts[role]) << role;
    // Each grant an occurrence of UserPermission.permissions (field 2).
    tzr::proto::Bytes expected;
    for (const dr::Permission& permission : *lists[role]) {
      const tzr::proto::Bytes body = tzr::proto::encode_message(permission);
      // Below 128 a length fits one varint byte, which the expected bytes rely on; the byte before
      // it, 0x12, is field 2 with a length.
      ASSERT_LT(body.size(), 128u);
      expected.push_back(0x12);
      expected.push_back(static_cast<std::uint8_t>(body.size()));
      expected.insert(expected.end(), body.begin(), body.end());
    }
    EXPECT_EQ(hex(encoded.state.encoded_grants[role]), hex(expected)) << role;
  }
}

// Every length the short copy treats apart, and the bytes around the copy
// left as they were.
TEST(MediaCopyText, EveryLengthCopiedExactly) {
  // Neighbouring bytes differ, so a copy shifted by one place would show.
  std::string source;
  for (int i = 0; i < 70; ++i) source.push_back(static_cast<char>('A' + i % 50));
  for (std::size_t n = 0; n <= source.size(); ++n) {
    // One spare byte in front and one behind hold a marker. Writing starts at the second byte, so
    // a store outside the n bytes on either side changes a marker.
    std::vector<std::uint8_t> out(n + 2, 0xEE);
    tzr::proto::Writer w{out.data() + 1};
    // Takes the last n characters, not the first, so the text to copy ends where the string's
    // characters end and a load running past them leaves the text.
    media::copy_text(w, std::string_view(source).substr(source.size() - n));
    EXPECT_EQ(w.pos, out.data() + 1 + n) << n;
    EXPECT_EQ(out.front(), 0xEE) << n;
    EXPECT_EQ(out.back(), 0xEE) << n;
    EXPECT_EQ(std::string(out.begin() + 1, out.end() - 1), source.substr(source.size() - n)) << n;
  }
}

// The address named is the first of the earlier role's list that the later
// one holds, for pairs in role order, whether the lists are compared pair by
// pair (short) or through a set (long).
TEST(MediaMembers, SingleRolesNameTheFirstSharedAddress) {
  const auto many = [](const std::string& prefix, int n) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) list.push_back(prefix + std::to_string(i) + "@x");
    return list;
  };
  // Calls check_single_roles with pointers to the lists, which the parameter keeps alive during
  // the call. An empty result means that no address was shared.
  const auto message = [](std::vector<std::vector<std::string>> lists) -> std::string {
    std::vector<const std::vector<std::string>*> roles;
    for (const auto& list : lists) roles.push_back(&list);
    try {
      media::check_single_roles(roles);
      return "";
    } catch (const tzr::CompileError& e) {
      return e.message();
    }
  };
  // Thirty addresses a list are meant for the path through a set, while the short rows are
  // compared pair by pair. a25 comes before a7 in the second list but after it in the first, so
  // naming a7 proves that the first list's order decides.
  auto long_a = many("a", 30);
  auto long_b = many("b", 30);
  long_b[20] = "a7@x";
  long_b[3] = "a25@x";
  auto long_c = many("c", 30);
  long_c[0] = "a2@x";
  // In the last row a1 is named although the second and third lists also share a7 and a25: the
  // pair of the first and third is tested before the pair of the second and third.
  const std::vector<std::pair<std::vector<std::vector<std::string>>, std::string>> cases = {
      {{{"a@x"}, {"b@x"}, {}, {"c@x", "d@x"}}, ""},
      {{{"a@x", "b@x"}, {"c@x", "b@x", "a@x"}}, "User a@x cannot have multiple roles"},
      {{{"a@x"}, {"b@x"}, {"b@x", "a@x"}}, "User a@x cannot have multiple roles"},
      {{many("a", 30), many("b", 30), many("c", 30)}, ""},
      {{long_a, long_b}, "User a7@x cannot have multiple roles"},
      // The pair (a, b) is tested before (a, c), though a2 comes first in a.
      {{long_a, long_b, long_c}, "User a7@x cannot have multiple roles"},
      {{long_a, many("b", 30), long_c}, "User a2@x cannot have multiple roles"},
      {{{"a1@x"}, long_b, long_a}, "User a1@x cannot have multiple roles"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(message(cases[i].first), cases[i].second) << i;
  }
}

TEST(MediaValidationConfigs, Json) {
  using tzr::format_types::v0::FormatType;
  using tzr::format_types::v0::HashingAlgorithm;
  namespace vc = tzr::validation_config::v0;
  // Unique keys refer to columns by position from 0, so [0,1] means the first two together, and
  // without uniqueness the table is empty. With hashing the matching id is checked as a SHA-256
  // hex value, whatever its unhashed format is.
  const Case cases[] = {
      {vc::to_json(media::advertiser_validation_config(FormatType::Email)),
       R"({"version":"v0","config":{"columns":[{"name":"matching_id","formatType":"EMAIL","allowNull":false},)"
       R"({"name":"audience_type","formatType":"STRING","allowNull":false}],"table":{}}})"},
      {vc::to_json(media::advertiser_validation_config_with_unique_key(FormatType::String)),
       R"({"version":"v0","config":{"columns":[{"name":"matching_id","formatType":"STRING","allowNull":false},)"
       R"({"name":"audience_type","formatType":"STRING","allowNull":false}],)"
       R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0,1]}]}}}})"},
      {vc::to_json(media::matching_validation_config(FormatType::PhoneNumberE164,
                                                     HashingAlgorithm::Sha256Hex)),
       R"({"version":"v0","config":{"columns":[{"name":"user_id","formatType":"STRING","allowNull":false},)"
       R"({"name":"matching_id","formatType":"HASH_SHA256_HEX","allowNull":false}],)"
       R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0,1]}]}}}})"},
      {vc::to_json(media::demographics_validation_config()),
       R"({"version":"v0","config":{"columns":[{"name":"user_id","formatType":"STRING","allowNull":false},)"
       R"({"name":"age","formatType":"STRING","allowNull":true},)"
       R"({"name":"gender","formatType":"STRING","allowNull":true}],)"
       R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0]}]}}}})"},
      {vc::to_json(media::embeddings_validation_config(1)),
       R"({"version":"v0","config":{"columns":[{"name":"user_id","formatType":"STRING","allowNull":false},)"
       R"({"name":"scope","formatType":"STRING","allowNull":true},)"
       R"({"name":"e0","formatType":"FLOAT","allowNull":true}],)"
       R"("table":{"uniqueness":{"uniqueKeys":[{"columns":[0,1]}]}}}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
  const auto plain = std::get<vc::ValidationConfigV0>(
      media::matching_validation_config(FormatType::PhoneNumberE164, std::nullopt).value);
  // Without hashing the id column keeps the format passed in, here the phone number.
  EXPECT_EQ(plain.columns[1].format_type, FormatType::PhoneNumberE164);
  const auto segments = std::get<vc::ValidationConfigV0>(media::segments_validation_config().value);
  EXPECT_EQ(*segments.columns[1].name, "segment");
  // Embeddings have two fixed columns, user_id and scope, followed by one column for each
  // dimension. Zero dimensions leave just those two, and e10 of the twelve below is therefore at
  // index 12.
  const auto none = std::get<vc::ValidationConfigV0>(media::embeddings_validation_config(0).value);
  EXPECT_EQ(none.columns.size(), 2u);
  const auto twelve =
      std::get<vc::ValidationConfigV0>(media::embeddings_validation_config(12).value);
  ASSERT_EQ(twelve.columns.size(), 14u);
  EXPECT_EQ(*twelve.columns[12].name, "e10");
  EXPECT_EQ(*twelve.columns[13].name, "e11");
  // Adding the two fixed columns to this count would wrap around to 1, so it must be refused
  // before any columns are made.
  EXPECT_THROW(media::embeddings_validation_config(UINT64_MAX), tzr::CompileError);
}

TEST(MediaScriptConfigs, Json) {
  const std::vector<std::string> features{"ENABLE_INSIGHTS", "ENABLE_RULE_BASED_AUDIENCES"};
  // from_features turns each listed feature into a true switch and writes the others as false, so
  // the script finds all the keys. The absent model evaluation is null.
  EXPECT_EQ(
      media::script_config_json(media::AbMediaConfigV0::from_features(std::nullopt, features)),
      R"({"modelEvaluation":null,"enableDebugMode":false,"enableRemarketing":false,)"
      R"("enableInsights":true,"enableLookalikeAudiences":false,)"
      R"("enableHideAbsoluteAudienceSizes":false,"enableRuleBasedAudiences":true})");
  EXPECT_EQ(
      media::script_config_json(media::LookalikeMediaDataRoomConfigV1{
          .model_evaluation =
              media::ModelEvaluationConfig{
                  .pre_scope_merge = {}, .post_scope_merge = {media::ModelEvaluationType::Jaccard}},
          .enable_debug_mode = true}),
      R"({"modelEvaluation":{"preScopeMerge":[],"postScopeMerge":["JACCARD"]},"enableDebugMode":true})");
  // Datasets that were not set are written as null, not left out, and the keys are in snake case
  // here, unlike those of the configurations above.
  EXPECT_EQ(media::script_config_json(
                media::DataLabConfigV1{.dataset_users = {"/input/dataset_users/dataset.parquet"}}),
            R"({"dataset_users":{"path":"/input/dataset_users/dataset.parquet"},)"
            R"("dataset_segments":null,"dataset_demographics":null,"dataset_embeddings":null})");
  // This form has places for users and segments alone, so demographics and embeddings do not
  // appear, not even as null.
  EXPECT_EQ(media::script_config_json(
                media::DataLabConfigV0{.dataset_users = {"/input/dataset_users"},
                                       .dataset_segments = {"/input/dataset_segments"}}),
            R"({"dataset_users":{"path":"/input/dataset_users"},)"
            R"("dataset_segments":{"path":"/input/dataset_segments"}})");
}

}  // namespace
