// Audience builder v6 and v5: create forms, creation, and the compiled room
// (element order, container nodes, grants, participant checks).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include "tzr/audience_builder/data_room.hpp"
#include "tzr/audience_builder/v5/compile.hpp"
#include "tzr/audience_builder/v5/create.hpp"
#include "tzr/audience_builder/v6/compile.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/core/error.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/model_quality.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/validation/v11/validation.hpp"

namespace {

namespace json = tzr::json;
namespace v5 = tzr::audience_builder::v5;
namespace v6 = tzr::audience_builder::v6;
namespace dr = tzr::proto::data_room;
namespace container = tzr::proto::workers::container;

// The ids "d" and "p" come back in the compiled room as "attestation_specification-d" and
// "attestation_specification-p", so changing them here changes the expected element lists.
const std::string kDriver = R"({"id":"d","attestationProtoBase64":"AA==","workerProtocol":3})";
const std::string kPython = R"({"id":"p","attestationProtoBase64":"AA==","workerProtocol":7})";

// A create form with every switch given; `extra` holds `"key":value` entries
// (comma-separated, each starting with a comma) that replace or add keys.
std::string form(bool on, const std::string& extra = "") {
  // One value for the seven switches of the base form; a test that needs a mix overrides single
  // keys through `extra`.
  const std::string b = on ? "true" : "false";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"id", R"("r")"}, {"name", R"("Room")"}, {"mainPublisherEmail", R"("p@x")"},
      {"mainAdvertiserEmail", R"("a@x")"}, {"publisherEmails", R"(["p@x"])"},
      {"advertiserEmails", R"(["a@x"])"}, {"observerEmails", R"(["o@x"])"},
      {"agencyEmails", R"(["g@x"])"}, {"dataPartnerEmails", R"(["d@x"])"},
      {"enableDebugMode", b}, {"enableInsights", b}, {"enableLookalikeAudiences", b},
      {"enableRemarketing", b}, {"enableDataPartner", b},
      {"enableHideAbsoluteValuesFromInsights", b}, {"enableRuleBasedAudiences", b},
      {"authenticationRootCertificatePem", R"("pem")"}, {"driverEnclaveSpecification", kDriver},
      {"pythonEnclaveSpecification", kPython}, {"matchingIdFormat", R"("STRING")"}};
  // Split the extra entries at top-level commas.
  std::vector<std::string> parts;
  // Open braces and brackets. A comma splits only at depth 0, so
  // ,"publisherEmails":["p@x","q@x"],"agencyEmails":[] gives two parts, not three.
  int depth = 0;
  bool in_string = false;
  std::string current;
  for (std::size_t i = 0; i < extra.size(); ++i) {
    const char c = extra[i];
    // Inside a string, commas, braces and brackets are plain text and must not touch the depth.
    if (in_string) {
      current += c;
      // The escaped character is taken along unread; otherwise the \" in "y\"@x" would end the
      // string early.
      if (c == '\\') current += extra[++i];
      else if (c == '"') in_string = false;
      continue;
    }
    // No `continue` here: the opening quote still has to reach the append at the end of the loop.
    if (c == '"') in_string = true;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      // The comma that starts `extra` finds nothing collected yet, so it yields no part.
      if (!current.empty()) parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) parts.push_back(current);
  for (const auto& part : parts) {
    // A part starts with the key's opening quote and has no space before the colon. For "id":"r"
    // the match is at 3, the key is the 2 characters from 1, and the value starts at 5.
    const auto colon = part.find("\":");
    const std::string key = part.substr(1, colon - 1);
    const std::string value = part.substr(colon + 2);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    // Replacing in place keeps each key single in the object. When `extra` names a key twice, the
    // later value wins; an unknown key goes to the end.
    if (it != entries.end()) it->second = value;
    else entries.emplace_back(key, value);
  }
  std::string out = "{";
  for (const auto& [key, value] : entries) {
    // More than the opening brace is there, so this is not the first entry.
    if (out.size() > 1) out += ",";
    out += "\"" + key + "\":" + value;
  }
  return out + "}";
}

// Runs f and returns the text of the error it raises, so that a test can compare whole messages.
// Other exception types pass through and fail the test, and "(no error)" shows up in the
// comparison when f succeeds.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const json::Error& e) {
    return e.description();
  } catch (const tzr::CompileError& e) {
    return e.message();
  }
  return "(no error)";
}

// Keeps the order of the element list, which the tests compare as well. The room must have its
// initial configuration set.
std::vector<std::string> ids(const dr::DataRoom& room) {
  std::vector<std::string> out;
  for (const auto& e : room.initial_configuration->elements) out.push_back(e.id);
  return out;
}

// The ids that are neither validation nor debug-companion nodes.
std::vector<std::string> own_ids(const dr::DataRoom& room) {
  std::vector<std::string> out;
  for (const auto& id : ids(room)) {
    // Matches anywhere in the id, so "__validation_script" and "audiences_validation" are both
    // dropped.
    if (id.find("validation") != std::string::npos) continue;
    out.push_back(id);
  }
  return out;
}

// Returns the first element with this id, as a reference into `room`, which must outlive it. A
// missing id throws an exception that error_of does not catch, so the running test fails with the
// id in the message.
const dr::ConfigurationElement& element(const dr::DataRoom& room, const std::string& id) {
  const auto& elements = room.initial_configuration->elements;
  const auto it = std::find_if(elements.begin(), elements.end(),
                               [&](const auto& e) { return e.id == id; });
  if (it == elements.end()) throw std::runtime_error("no element " + id);
  return *it;
}

// A permission as a short text: "run N", "read N", "edit N" or the kind.
std::string show(const dr::Permission& p) {
  // The branch is picked at compile time for each permission type; a type without a branch of its
  // own shows as "other".
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, dr::ExecuteComputePermission>) return "run " + k.compute_node_id;
        if constexpr (std::is_same_v<K, dr::RetrieveComputeResultPermission>) return "read " + k.compute_node_id;
        if constexpr (std::is_same_v<K, dr::LeafCrudPermission>) return "edit " + k.leaf_node_id;
        if constexpr (std::is_same_v<K, dr::RetrieveDataRoomPermission>) return "RetrieveDataRoom";
        if constexpr (std::is_same_v<K, dr::UpdateDataRoomStatusPermission>) return "UpdateStatus";
        if constexpr (std::is_same_v<K, dr::RetrievePublishedDatasetsPermission>) return "RetrievePublished";
        if constexpr (std::is_same_v<K, dr::RetrieveAuditLogPermission>) return "AuditLog";
        if constexpr (std::is_same_v<K, dr::ExecuteDevelopmentComputePermission>) return "Dev";
        return "other";
      },
      p.permission);
}

// Lists the grants in stored order, because some tests pick them by index. Throws
// std::bad_variant_access if the element is not a user permission.
std::vector<std::string> permissions_of(const dr::DataRoom& room, const std::string& element_id) {
  std::vector<std::string> out;
  for (const auto& p : std::get<dr::UserPermission>(element(room, element_id).element).permissions)
    out.push_back(show(p));
  return out;
}

// Reads back what the container worker would be given: the node's configuration bytes hold a
// length-prefixed message, which is decoded here. Returned by value, since the decoded message is
// a temporary. Throws if the element is not a compute branch or the message has no static image.
container::StaticImage image_of(const dr::DataRoom& room, const std::string& id) {
  const auto& branch =
      std::get<dr::ComputeNodeBranch>(std::get<dr::ComputeNode>(element(room, id).element).node);
  return tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(branch.config)
      .static_image.value();
}

// What creation yields and compilation takes, held by value so that a test can alter a part in
// between, as ParticipantChecks does with the attestation.
struct Room {
  std::vector<std::string> features;
  tzr::media::ConsumerRequirements consumes;
  v6::AbMediaComputeV6 compute;
};

// Goes through the JSON reader rather than filling the form in code, so the reader's defaults
// apply to keys that the text leaves out.
Room created(const std::string& text) {
  auto c = v6::create_wrapper(json::from_text<v6::CreateAbMediaV6>(text));
  return {std::move(c.features), std::move(c.consumes), std::move(c.compute)};
}

// The feature list is a separate argument instead of room.features, so a test can compile with
// another list than creation produced: RoomWithoutFeatures passes none, EveryFeature takes one
// out.
dr::DataRoom compiled(const Room& room, std::vector<std::string> features) {
  return v6::compile(room.compute, features, room.consumes);
}

// Covers how the form reader treats absent keys, nulls and wrong types, and then the form written
// as an array, where only the position tells which field a value belongs to.
TEST(AudienceBuilderCreateForm, DefaultsAndArrayLengths) {
  const auto plain = json::from_text<v6::CreateAbMediaV6>(form(false));
  // The form names none of these three keys: the first falls back to true, the other two stay
  // empty.
  EXPECT_TRUE(plain.enable_drop_invalid_rows);
  EXPECT_FALSE(plain.model_evaluation.has_value());
  EXPECT_FALSE(plain.enable_rate_limiting_on_publish_dataset.has_value());

  EXPECT_EQ(error_of([] { json::from_text<v6::CreateAbMediaV6>("{}"); }),
            "missing field `id`");
  // Null is not the same as absent: leaving the key out gives true, while an explicit null is
  // refused.
  EXPECT_EQ(error_of([] { json::from_text<v6::CreateAbMediaV6>(form(false, R"(,"enableDropInvalidRows":null)")); }),
            "invalid type: null, expected a boolean");
  EXPECT_EQ(error_of([] { json::from_text<v5::CreateAbMediaV5>("5"); }),
            "invalid type: integer `5`, expected struct CreateAbMediaV5");

  // The array form: positions 17 and 18 have defaults, 19 on none.
  std::vector<std::string> values = {R"("r")", R"("n")", R"("p")", R"("a")", "[]", "[]", "[]",
                                     "[]", "null", "false", "false", "false", "false", "false",
                                     "false", "false"};
  // Writes the first n entries of `values` as an array; n must not exceed the number of entries,
  // which is 16 at first and grows below.
  const auto array = [&](std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + values[i];
    return out + "]";
  };
  // Sixteen values are given, yet the message says 18: the 17th and 18th fields fill in their
  // defaults, and the 19th is the first that cannot.
  EXPECT_EQ(error_of([&] { json::from_text<v6::CreateAbMediaV6>(array(16)); }),
            "invalid length 18, expected struct CreateAbMediaV6 with 27 elements");
  values.insert(values.end(), {"true", "null", "null", "null", "null", "null", R"("pem")",
                               kDriver, kPython, R"("EMAIL")"});
  // With 26 values only the last field is missing, and it has no default in the array form either,
  // so here the reported length equals the given one.
  EXPECT_EQ(error_of([&] { json::from_text<v6::CreateAbMediaV6>(array(26)); }),
            "invalid length 26, expected struct CreateAbMediaV6 with 27 elements");
  values.push_back("null");
  const auto full = json::from_text<v6::CreateAbMediaV6>(array(27));
  // The 26th value, "EMAIL", has landed in the right field, which shows that the positions before
  // it line up too.
  EXPECT_EQ(full.matching_id_format, tzr::format_types::v0::FormatType::Email);
  values.push_back("null");
  // One value too many is not reported as a length: the reader is done after 27 fields and finds
  // more text where the array should close.
  EXPECT_EQ(error_of([&] { json::from_text<v6::CreateAbMediaV6>(array(28)); }),
            "trailing characters");
}

// Checks what creation derives from a form: the ordered feature list, the requirements on the
// datasets, and the rate limit stored in the compute record.
TEST(AudienceBuilderCreation, FeaturesRequirementsAndRecord) {
  const auto none = created(form(false));
  // With the seven switches off, seven features are still listed. Two of them, rate limiting and
  // dropping invalid rows, are there because the form leaves their keys out.
  EXPECT_EQ(none.features,
            (std::vector<std::string>{"ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_TIMER_REPORT",
                                      "ENABLE_EXCLUDE_SEED_AUDIENCE", "ENABLE_DROP_INVALID_ROWS",
                                      "ENABLE_PUBLISHER_DATASET_VALIDATION",
                                      "FIXED_VALIDATION_DROP_DUPLICATES_BUG",
                                      "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"}));
  // Without "hashMatchingIdWith" in the form the hashing requirement reads "UNHASHED"; the format
  // requirement repeats the form's "STRING".
  EXPECT_EQ(json::to_string(none.consumes),
            R"({"optional":[{"name":"DROP_INVALID_ROWS","details":{"type":"SUPPORTED"}},)"
            R"({"name":"DEMOGRAPHICS_DATA","details":{"type":"DATASET"}},)"
            R"({"name":"EMBEDDINGS_DATA","details":{"type":"DATASET"}},)"
            R"({"name":"SEGMENTS_DATA","details":{"type":"DATASET"}},)"
            R"({"name":"MULTIPLE_MATCHING_ID","details":{"type":"SUPPORTED"}}],)"
            R"("required":{"and":[{"has":{"name":"MATCHING_DATA","details":{"type":"DATASET"}}},)"
            R"({"has":{"name":"MATCHING_DATA_USER_ID_FORMAT","details":{"type":"PROPERTY","value":"STRING"}}},)"
            R"({"has":{"name":"MATCHING_DATA_USER_ID_HASHING_ALGORITHM","details":{"type":"PROPERTY","value":"UNHASHED"}}}]}})");
  // Defaults for keys the form does not give: 604800 seconds are 7 days of 86400 seconds, with 10
  // uploads in that window.
  EXPECT_EQ(none.compute.rate_limit_publish_data_window_seconds, 604800u);
  EXPECT_EQ(none.compute.rate_limit_publish_data_num_per_window, 10u);

  // Switching both defaults off explicitly leaves 7 - 2 = 5 features.
  const auto off = created(form(false, R"(,"enableDropInvalidRows":false,"enableRateLimitingOnPublishDataset":false)"));
  EXPECT_EQ(off.features.size(), 5u);

  const auto all = created(form(true, R"(,"modelEvaluation":{"preScopeMerge":[],"postScopeMerge":[]},)"
                                      R"("enableRateLimitingOnPublishDataset":true,"enableAdvertiserAudienceDownload":true,)"
                                      R"("rateLimitPublishDataWindowSeconds":0,"hashMatchingIdWith":"SHA256_HEX")"));
  EXPECT_EQ(all.features,
            (std::vector<std::string>{
                "ENABLE_LOOKALIKE_AUDIENCES", "ENABLE_INSIGHTS", "ENABLE_REMARKETING",
                "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_HIDE_ABSOLUTE_AUDIENCE_SIZES",
                "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE", "ENABLE_DATA_PARTNER",
                "ENABLE_TIMER_REPORT", "ENABLE_EXCLUDE_SEED_AUDIENCE",
                "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD", "ENABLE_RULE_BASED_AUDIENCES",
                "ENABLE_DROP_INVALID_ROWS", "ENABLE_PUBLISHER_DATASET_VALIDATION",
                "FIXED_VALIDATION_DROP_DUPLICATES_BUG",
                "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"}));
  // Five requirements, against three for the form with its switches off. std::get throws if the
  // root of the requirement has another shape.
  const auto& required = std::get<1>(all.consumes.required->value);
  EXPECT_EQ(required.size(), 5u);
  // A window of 0 given in the form must be kept; only an absent key gets the 604800 default.
  EXPECT_EQ(all.compute.rate_limit_publish_data_window_seconds, 0u);

  // v5 creates the same room with a v5 record.
  const auto five = v5::create_wrapper(json::from_text<v5::CreateAbMediaV5>(form(true)));
  // Records are compared as JSON text, which pins the field names and their order along with the
  // values.
  EXPECT_EQ(five.features, created(form(true)).features);
  EXPECT_EQ(json::to_string(five.compute), json::to_string(created(form(true)).compute));
}

// Pins the smallest room completely: the exact element order, the scripts' configuration, one
// container's command and mounts, and who may do what.
TEST(AudienceBuilderCompile, RoomWithoutFeatures) {
  const auto room = created(form(false));
  // The empty list is what switches things off here; room.features itself would still hold seven
  // entries.
  const auto out = compiled(room, {});
  const std::string quality = "permission_quillmoor_" + std::string(tzr::media::model_quality_user_email());
  std::vector<std::string> expected = {
      "config.json", "vx_media_dcr_python_env_creation_script", "vx_media_dcr_python_env_requirements",
      "vx_media_dcr_python_env_create", "vx_media_dcr_python_env_report", "vx_media_dcr",
      "attestation_specification-d", "attestation_specification-p", "audiences", "matching",
      "segments", "demographics", "embeddings", "audiences.json"};
  for (const char* n : {"ingest_embeddings", "compute_relevant_users", "compute_overlap",
                        "compute_overlap_statistics", "get_data_attributes"}) {
    // Each container contributes three ids in a row: script, activation script, container. Only
    // the ingestion script's id lacks the ".py" ending. The whole list comes to 14 + 5 * 3 + 6 =
    // 35 ids.
    expected.push_back(std::string(n) + (std::string(n) == "ingest_embeddings" ? "_script" : "_script.py"));
    expected.push_back(std::string(n) + "_env_activation_script");
    expected.push_back(n);
  }
  // The form lists d@x as a data partner, but without the data partner feature no permission
  // element is expected for that address.
  expected.insert(expected.end(), {"authentication_method", "permission_advertiser_a@x",
                                   "permission_publisher_p@x", "permission_observer_o@x",
                                   "permission_agency_g@x", quality});
  EXPECT_EQ(own_ids(out), expected);
  EXPECT_EQ(out.description, "Room");

  // All switches off in the scripts' configuration.
  const auto& config = std::get<dr::ComputeNodeBranch>(
      std::get<dr::ComputeNode>(element(out, "config.json").element).node);
  const std::string config_bytes(config.config.begin(), config.config.end());
  // Searches for the object instead of comparing all the bytes, so whatever surrounds it in the
  // configuration does not matter.
  EXPECT_NE(config_bytes.find(R"({"modelEvaluation":null,"enableDebugMode":false,"enableRemarketing":false,)"
                              R"("enableInsights":false,"enableLookalikeAudiences":false,)"
                              R"("enableHideAbsoluteAudienceSizes":false,"enableRuleBasedAudiences":false})"),
            std::string::npos);

  const auto overlap = image_of(out, "compute_overlap");
  // Bash runs the activation script and hands it the run script as an argument.
  EXPECT_EQ(overlap.command, (std::vector<std::string>{"bash", "/input/env_activation.sh", "/input/run.py"}));
  std::vector<std::string> mounts;
  for (const auto& m : overlap.mount_points) mounts.push_back(m.path + "<-" + m.dependency);
  // The ingest mounts point at the validation nodes, not at the "matching" and "audiences" leaves,
  // so the script reads validated data. The order of the mounts is part of the check.
  EXPECT_EQ(mounts, (std::vector<std::string>{
                        "run.py<-compute_overlap_script.py", "ingest_matching<-matching_validation",
                        "ingest_audiences<-audiences_validation", "vx_media_dcr.tar.gz<-vx_media_dcr",
                        "custom_environment<-vx_media_dcr_python_env_create",
                        "env_activation.sh<-compute_overlap_env_activation_script"}));
  EXPECT_FALSE(overlap.enable_logs_on_error);

  // The model-quality user sees the environment report only.
  EXPECT_EQ(permissions_of(out, quality),
            (std::vector<std::string>{"run vx_media_dcr_python_env_report",
                                      "read vx_media_dcr_python_env_report"}));
  const auto advertiser = permissions_of(out, "permission_advertiser_a@x");
  // Without a data partner the advertiser uploads the audiences; EveryFeature checks the opposite
  // case.
  EXPECT_EQ(advertiser.back(), "edit audiences");
  EXPECT_EQ(std::count(advertiser.begin(), advertiser.end(), "Dev"), 0);
  // Picked by index to pin the order: a grant added or removed before the 17th moves this one.
  EXPECT_EQ(permissions_of(out, "permission_publisher_p@x")[16], "edit embeddings");
}

// Compiles with nearly the full feature list and checks relative order, chosen mounts and each
// role's grants, as the full element list would be long to pin.
TEST(AudienceBuilderCompile, EveryFeature) {
  auto room = created(form(true, R"(,"modelEvaluation":{"preScopeMerge":[],"postScopeMerge":["ROC_CURVE"]},)"
                                 R"("enableAdvertiserAudienceDownload":true)"));
  std::vector<std::string> features = room.features;
  // Debug mode is taken out so that its extra nodes and grants do not mix into the lists below.
  // The entry must be present, since erasing end() is undefined; form(true) puts it there.
  features.erase(std::find(features.begin(), features.end(), "ENABLE_DEBUG_MODE"));
  const auto out = compiled(room, features);
  const auto all = ids(out);
  // An id that is not in the list gets all.size(), a position behind every element, so a missing
  // first id makes the comparison fail.
  const auto position = [&](const std::string& id) {
    return std::find(all.begin(), all.end(), id) - all.begin();
  };
  // Lookalike computations come before the audience computations, whose
  // parameter nodes they mount.
  EXPECT_LT(position("get_audience_user_list_for_publisher_lal"), position("create_audience_user_list_lal"));
  EXPECT_LT(position("prepare_user_data"), position("generate_audience.json"));
  EXPECT_LT(position("generate_audience.json"), position("lal_audience.json"));
  EXPECT_LT(position("lal_audience.json"), position("get_audiences_for_advertiser"));
  EXPECT_LT(position("get_audience_user_list_for_advertiser"), position("retrieve_model_quality_report"));
  // An exact count catches a repeated node as well as a missing one.
  EXPECT_EQ(std::count(all.begin(), all.end(), "create_audience_user_list"), 1);

  // With remarketing, a lookalike list mounts the overlap last.
  const auto lal = image_of(out, "get_audience_user_list_for_advertiser_lal");
  EXPECT_EQ(lal.mount_points.size(), 9u);
  // Index 6 of 9 leaves two mounts behind the overlap; for compute_overlap in the test above, the
  // last two are the environment and its activation script.
  EXPECT_EQ(lal.mount_points[6].dependency, "compute_overlap");
  const auto view = image_of(out, "get_audiences_for_publisher");
  // The script's file name decides both ends: it is mounted as "view.py" and the command runs it
  // from "/input/".
  EXPECT_EQ(view.command.back(), "/input/view.py");
  EXPECT_EQ(view.mount_points[0].path, "view.py");

  // The observer's grants with debug mode off.
  EXPECT_EQ(permissions_of(out, "permission_observer_o@x"),
            (std::vector<std::string>{
                "run vx_media_dcr_python_env_report", "read vx_media_dcr_python_env_report",
                "RetrieveDataRoom", "RetrievePublished", "run compute_overlap_statistics",
                "read compute_overlap_statistics", "AuditLog",
                "run __validation_python_env_env_report", "read __validation_python_env_env_report",
                "run compute_insights", "read compute_insights",
                "run estimate_audience_size_for_advertiser_lal",
                "read estimate_audience_size_for_advertiser_lal",
                "run get_audiences_for_advertiser", "read get_audiences_for_advertiser",
                "run estimate_audience_size_for_advertiser",
                "read estimate_audience_size_for_advertiser"}));
  // The data partner uploads the audiences; it may run but not read insights.
  const auto partner = permissions_of(out, "permission_data_partner_d@x");
  EXPECT_NE(std::find(partner.begin(), partner.end(), "edit audiences"), partner.end());
  EXPECT_NE(std::find(partner.begin(), partner.end(), "run compute_insights"), partner.end());
  EXPECT_EQ(std::find(partner.begin(), partner.end(), "read compute_insights"), partner.end());
  const auto advertiser = permissions_of(out, "permission_advertiser_a@x");
  // With a data partner in the room, uploading the audiences has moved from the advertiser to that
  // partner.
  EXPECT_EQ(std::find(advertiser.begin(), advertiser.end(), "edit audiences"), advertiser.end());
  // One development grant here, against none in the room without features.
  EXPECT_EQ(std::count(advertiser.begin(), advertiser.end(), "Dev"), 1);
  const std::string quality = "permission_quillmoor_" + std::string(tzr::media::model_quality_user_email());
  // Four more than the run and read of the environment report that this user has in the room
  // without features.
  EXPECT_EQ(permissions_of(out, quality).size(), 6u);
  EXPECT_EQ(all.back(), quality);
}

// Turns on debug mode alone and checks the log and timer report nodes it adds, the containers'
// logging, and where the matching grants land in the publisher's list.
TEST(AudienceBuilderCompile, DebugModeCompanionsAndGrants) {
  auto room = created(form(false, R"(,"enableDebugMode":true)"));
  const auto out = compiled(room, room.features);
  const auto all = ids(out);
  // Five containers: ingestion and the four room computations.
  const auto log = std::find(all.begin(), all.end(), "ingest_embeddings_log");
  // Has to be an ASSERT: the next lines read the elements behind `log`, which must not happen when
  // it is the end iterator.
  ASSERT_NE(log, all.end());
  EXPECT_EQ(*(log + 1), "ingest_embeddings_timer_report");
  // The next container's log follows directly, so the companions form one block instead of
  // standing behind their own containers.
  EXPECT_EQ(*(log + 2), "compute_relevant_users_log");
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& id) {
              return id.ends_with("_timer_report");
            }),
            5);
  EXPECT_TRUE(image_of(out, "compute_overlap").enable_logs_on_success);
  // The offsets below follow the blocks: 2 grants come first, 5 containers * 4 grants take indexes
  // 2 to 21, and 16 validation grants take 22 to 37, so "RetrieveDataRoom" is at 38.
  const auto publisher = permissions_of(out, "permission_publisher_p@x");
  // Block 1, then 4 per container and 16 for the validation containers.
  EXPECT_EQ(publisher[2], "run ingest_embeddings_log");
  EXPECT_EQ(publisher[2 + 20], "run audiences_validation");
  EXPECT_EQ(publisher[2 + 20 + 16], "RetrieveDataRoom");
}

// Checks the messages for inconsistent participant lists. Several cases break two rules at once,
// which also pins the order in which the compiler tests them.
TEST(AudienceBuilderCompile, ParticipantChecks) {
  // Creation runs outside error_of, so a returned message can only come from compiling; a form
  // refused earlier would fail the test with an exception.
  const auto fails = [](const std::string& extra) {
    auto room = created(form(false, extra));
    return error_of([&] { compiled(room, room.features); });
  };
  // Neither main address is in its list here, and the advertiser is the one reported, so that
  // check comes first. An empty list prints as [].
  EXPECT_EQ(fails(R"(,"mainAdvertiserEmail":"x@x","mainPublisherEmail":"y@x","advertiserEmails":[])"),
            "User x@x is set as the main advertiser, however is not listed in the advertiser list []");
  // The user's address is printed as it is, with a bare quote, while the addresses in the list are
  // quoted.
  EXPECT_EQ(fails(R"(,"mainPublisherEmail":"y\"@x")"),
            "User y\"@x is set as the main publisher, however is not listed in the publisher list "
            "[\"p@x\"]");
  // Control characters inside a listed address are shown escaped.
  EXPECT_EQ(fails(R"(,"advertiserEmails":["b\nc\u0001"])"),
            "User a@x is set as the main advertiser, however is not listed in the advertiser list "
            "[\"b\\nc\\u{1}\"]");
  // The address p@x is already the publisher in the base form.
  EXPECT_EQ(fails(R"(,"observerEmails":["p@x"])"), "User p@x cannot have multiple roles");
  // A null list is refused only when the data partner is enabled; the last test compiles a room
  // with null and the switch off.
  EXPECT_EQ(fails(R"(,"enableDataPartner":true,"dataPartnerEmails":null)"),
            "Data partner emails not provided");
  // A data partner may hold another role.
  auto room = created(form(false, R"(,"enableDataPartner":true,"dataPartnerEmails":["a@x"])"));
  // The address a@x is also the advertiser, so the single-role rule has to leave data partners
  // out.
  EXPECT_NO_THROW(compiled(room, room.features));
  // A broken attestation is reported before the roles.
  auto broken = created(form(false, R"(,"advertiserEmails":[])"));
  // "!" is not a base64 character. The advertiser list is empty as well, so this room has two
  // faults and the message shows which one is met first.
  broken.compute.driver_enclave_specification.attestation_proto_base64 = "!";
  // rfind with position 0 tests for a prefix only; the decoder's own detail after the colon is
  // left open.
  EXPECT_EQ(error_of([&] { compiled(broken, {}); }).rfind("Failed to decode attestation specification: ", 0), 0u);
}

// Compiles the same form as v5 and as v6 and shows that the two rooms differ in a single element,
// the requirements of the validation environment.
TEST(AudienceBuilderCompile, VersionFiveValidatesWithThePreviousGeneration) {
  const auto six = created(form(true));
  const auto five = v5::create_wrapper(json::from_text<v5::CreateAbMediaV5>(form(true)));
  const auto room6 = v6::compile(six.compute, six.features, six.consumes);
  const auto room5 = v5::compile(five.compute, five.features, five.consumes);
  EXPECT_EQ(ids(room5), ids(room6));
  // Returns the raw configuration bytes of the requirements node as text; the callers search in
  // it, so they do not depend on what surrounds the package line.
  const auto requirements = [](const dr::DataRoom& room) {
    const auto& branch = std::get<dr::ComputeNodeBranch>(
        std::get<dr::ComputeNode>(element(room, "__validation_python_env_env_requirements").element).node);
    return std::string(branch.config.begin(), branch.config.end());
  };
  EXPECT_NE(requirements(room5).find("vx_validation==0.1.3"), std::string::npos);
  EXPECT_NE(requirements(room6).find("vx_validation==0.1.4"), std::string::npos);
  // Both lists are walked with the length of the v5 list, which relies on the equal ids checked
  // above.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < room5.initial_configuration->elements.size(); ++i) {
    if (!(room5.initial_configuration->elements[i] == room6.initial_configuration->elements[i])) ++differing;
  }
  // The requirements are already known to differ, so a count of 1 means that nothing else does.
  EXPECT_EQ(differing, 1u);
}

}  // namespace

namespace {

// Drives the compiler's add_container_node directly, to show how the command's last argument is
// derived from a script path and which paths are refused.
TEST(AudienceBuilderContainerNode, CommandFollowsTheScriptsFileName) {
  const auto room = created(form(false));
  const std::vector<std::string> features;
  static constexpr v6::Profile kProfile{
      .add_nodes_for_validation = tzr::validation::v11::add_nodes_for_validation,
      .package = "media/vx_media_dcr_audience_builder.tar.gz",
      .scripts = &v6::kRunScripts};
  v6::AbMediaCompilerV6 compiler(room.compute, features, room.consumes, kProfile);
  // Only the last real component of the path counts, and it is always placed under /input:
  // "/elsewhere/run.py" becomes "/input/run.py", and a trailing "/." or "//" is ignored.
  const std::pair<std::string, std::string> named[] = {
      {"/input/run.py", "/input/run.py"}, {"/elsewhere/run.py", "/input/run.py"},
      {"/input/ingest.py/.", "/input/ingest.py"}, {"/input/view.py//", "/input/view.py"}};
  for (const auto& [path, last] : named) {
    compiler.add_container_node({.name = "n", .script_path = path, .mount_points = {}});
    // Reads the last element, so the container node has to be the final one that the call appends.
    const auto& branch = std::get<dr::ComputeNodeBranch>(
        std::get<dr::ComputeNode>(compiler.elements.back().element).node);
    const auto image =
        tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(branch.config)
            .static_image.value();
    EXPECT_EQ(image.command.back(), last) << path;
    // No mounts were asked for, so what remains are the two nodes each container here needs: the
    // environment and its own activation script.
    EXPECT_EQ(branch.dependencies,
              (std::vector<std::string>{"vx_media_dcr_python_env_create", "n_env_activation_script"}));
  }
  // Counts calls, not distinct names: "n" was added four times and is recorded four times.
  EXPECT_EQ(compiler.container_node_names.size(), 4u);
  // An empty path, the root and a path ending in ".." have no file name to run.
  for (const char* path : {"", "/", "/input/.."}) {
    EXPECT_EQ(error_of([&] {
                compiler.add_container_node({.name = "n", .script_path = path, .mount_points = {}});
              }),
              "Unable to get file name")
        << path;
  }
}

}  // namespace

namespace {

namespace ab = tzr::audience_builder::data_room;

// Rooms of every compute version, written as they are built, are the
// encoding of the same rooms built as values, whatever the switches and the
// members; a refused room is refused with the same message either way.
TEST(AudienceBuilderCompile, WrittenAsBuiltIsTheValueEncoded) {
  // Adds what form(true) does not give: explicit rate limits, the audience download and a model
  // evaluation with entries on both sides.
  const std::string every_switch =
      R"(,"enableRateLimitingOnPublishDataset":true,"rateLimitPublishDataWindowSeconds":60,)"
      R"("rateLimitPublishDataNumPerWindow":5,"enableAdvertiserAudienceDownload":true,)"
      R"("modelEvaluation":{"preScopeMerge":["ROC_CURVE"],"postScopeMerge":["JACCARD"]})";
  // `what` labels a failure; `on` and `extra` are the arguments for form().
  struct Case {
    const char* what;
    bool on;
    std::string extra;
  };
  const std::vector<Case> rooms = {
      {"no switch", false, ""},
      {"every switch", true, every_switch},
      {"every switch, several members, an empty address, no data partner", true,
       every_switch + R"(,"enableDataPartner":false,"publisherEmails":["p@x","q@x"],)"
                      R"("observerEmails":["","o@x"],"agencyEmails":[],"dataPartnerEmails":null)"},
      {"lookalike and model quality only, a data partner also an advertiser", false,
       R"(,"enableLookalikeAudiences":true,"enableDataPartner":true,"dataPartnerEmails":["a@x","d@x"],)"
       R"("modelEvaluation":{"preScopeMerge":["ROC_CURVE"],"postScopeMerge":[]})"},
  };
  // Pairs of extra form entries and the message that both ways of compiling must give for them.
  const std::vector<std::pair<std::string, const char*>> refused = {
      {R"(,"enableDataPartner":true,"dataPartnerEmails":null)", "Data partner emails not provided"},
      {R"(,"mainPublisherEmail":"y\"@x")",
       "User y\"@x is set as the main publisher, however is not listed in the publisher list "
       "[\"p@x\"]"},
      {R"(,"observerEmails":["p@x"])", "User p@x cannot have multiple roles"},
  };
  // Wraps the create record in an object whose only key is the version, such as {"v6":{...}}, and
  // lets creation turn it into the stored text that both compile paths read.
  const auto document = [](const std::string& version, const std::string& record) {
    return ab::create_serialized("{\"" + version + "\":" + record + "}");
  };
  // The reference path: read the text, build the whole room as a value, then encode it.
  const auto value_form = [](const std::string& text) {
    return tzr::proto::data_room::encode_data_room(ab::compile(ab::read_ab_media_dcr_json(text)));
  };
  // The path under test encodes while compiling. The bytes are copied out because `room` ends with
  // this call and because a vector can be compared with the other result.
  const auto written_form = [](const std::string& text) {
    const tzr::proto::EncodedBytes room = ab::compile_serialized_encoded(text);
    return std::vector<std::uint8_t>(room.view().begin(), room.view().end());
  };
  // Seven versions times four rooms gives 28 byte comparisons, and the three refused forms are
  // tried on each version too. Every version gets the same form text, so each has to accept its
  // keys.
  for (const std::string version : {"v0", "v1", "v2", "v3", "v4", "v5", "v6"}) {
    for (const Case& c : rooms) {
      std::string text;
      // A room that is unexpectedly refused is recorded with its version and label, and the loop
      // goes on to the remaining cases.
      try {
        text = document(version, form(c.on, c.extra));
        EXPECT_EQ(written_form(text), value_form(text)) << version << ", " << c.what;
      } catch (const tzr::CompileError& e) {
        ADD_FAILURE() << version << ", " << c.what << ": " << e.message();
      }
    }
    for (const auto& [extra, message] : refused) {
      // Creation stays outside error_of: these forms must be accepted at that point and refused
      // only when the room is compiled.
      const std::string text = document(version, form(false, extra));
      EXPECT_EQ(error_of([&] { written_form(text); }), message) << version << extra;
      EXPECT_EQ(error_of([&] { value_form(text); }), message) << version << extra;
    }
  }
}

}  // namespace
