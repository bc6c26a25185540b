// Media insights v5: the compute record's forms and the container node shape
// that no room option reaches (extra memory, a rate limit).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/json/codec.hpp"
#include "tzr/json/reader.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media_insights/v5/version.hpp"
#include "tzr/media_insights/v5/profile.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace {

namespace json = tzr::json;
namespace v5 = tzr::media_insights::v5;
namespace dr = tzr::proto::data_room;
namespace container = tzr::proto::workers::container;

// The two specifications differ in id and worker protocol so that the tests can tell which one was
// used: 3 belongs to the driver, 7 and the id p to Python.
const std::string kSpec = R"({"id":"d","attestationProtoBase64":"AA==","workerProtocol":3})";
const std::string kPySpec = R"({"id":"p","attestationProtoBase64":"AA==","workerProtocol":7})";

// The 15 values of a compute record up to the two rate-limit keys.
std::string leading_values() {
  // The brackets are left to the caller, who can then add rate limits before closing the array.
  // The Python specification must stay last, because a test below cuts it off the end to get a
  // record that is one value short.
  return R"("r","n","p@x","a@x",["p@x"],["a@x"],[],[],null,"STRING",null,null,"pem",)" + kSpec +
         "," + kPySpec;
}

// Parses the text into a JSON value first and converts that, so array and object forms take the
// same path. The refused texts below are all well-formed JSON, which means their errors come from
// the conversion and not from the parser.
v5::MediaInsightsComputeV5 read_buffered(const std::string& text) {
  json::Reader reader(text);
  const auto value = json::read<json::Value>(reader);
  return json::from_value<v5::MediaInsightsComputeV5>(value);
}

// Values are matched by position, so only the tail can be left out: the window can be given
// without the count, but not the count without the window.
TEST(MediaInsightsComputeV5, ArrayFormMayLeaveOutTheRateLimits) {
  const auto full = read_buffered("[" + leading_values() + ",3600,2]");
  EXPECT_EQ(full.rate_limit_publish_data_window_seconds, 3600u);
  EXPECT_EQ(full.rate_limit_publish_data_num_per_window, 2u);

  // Sixteen values: the window is read from the array and the missing count falls back to 10.
  const auto sixteen = read_buffered("[" + leading_values() + ",3600]");
  EXPECT_EQ(sixteen.rate_limit_publish_data_window_seconds, 3600u);
  EXPECT_EQ(sixteen.rate_limit_publish_data_num_per_window, 10u);

  // Fifteen values are the fewest accepted. Both limits take their defaults, a window of 604800
  // seconds, which is seven days, and a count of 10.
  const auto fifteen = read_buffered("[" + leading_values() + "]");
  EXPECT_EQ(fifteen.rate_limit_publish_data_window_seconds, 604800u);
  EXPECT_EQ(fifteen.rate_limit_publish_data_num_per_window, 10u);
  // A null list is read as absent, not as an empty list; the compiler relies on that difference
  // when data partners are switched on.
  EXPECT_FALSE(fifteen.data_partner_emails.has_value());
  EXPECT_EQ(fifteen.driver_enclave_specification.worker_protocol, 3u);

  // Written back, every key is present in table order, absent values as null.
  EXPECT_EQ(
      json::to_string(fifteen),
      R"({"id":"r","name":"n","mainPublisherEmail":"p@x","mainAdvertiserEmail":"a@x",)"
      R"("publisherEmails":["p@x"],"advertiserEmails":["a@x"],"observerEmails":[],"agencyEmails":[],)"
      R"("dataPartnerEmails":null,"matchingIdFormat":"STRING","hashMatchingIdWith":null,)"
      R"("modelEvaluation":null,"authenticationRootCertificatePem":"pem","driverEnclaveSpecification":)" +
          kSpec + R"(,"pythonEnclaveSpecification":)" + kPySpec +
          R"(,"rateLimitPublishDataWindowSeconds":604800,"rateLimitPublishDataNumPerWindow":10})");
}

TEST(MediaInsightsComputeV5, RefusedForms) {
  // Arrays may hold 15 to 17 values. The first text drops the Python specification together with
  // the comma before it, hence the extra 1, and leaves 14; the second adds three numbers and has
  // 18.
  const std::vector<std::string> refused = {
      // Fourteen values: the Python enclave is missing.
      "[" + leading_values().substr(0, leading_values().size() - kPySpec.size() - 1) + "]",
      "[" + leading_values() + ",1,2,3]",
      // Present rate limits must be numbers in range.
      R"({"id":"r","rateLimitPublishDataWindowSeconds":null})",
      "null",
      R"("v5")",
  };
  for (const auto& text : refused) {
    EXPECT_THROW(read_buffered(text), json::Error) << text;
  }
  // The first missing key in table order is named.
  try {
    // Several keys are missing here, and a later one is present. The error still names the second
    // key of the table, so the report follows the table and not the order of the input.
    read_buffered(R"({"id":"r","publisherEmails":[]})");
    FAIL();
  } catch (const json::Error& e) {
    EXPECT_EQ(e.description(), "missing field `name`");
  }
}

// Drives the compiler's node method directly instead of compiling a room, then unpacks the single
// element layer by layer: node, branch, and the worker configuration stored as bytes inside the
// branch.
TEST(MediaInsightsCompiler, ContainerNodeWithExtraMemoryAndRateLimit) {
  const auto compute = read_buffered("[" + leading_values() + "]");
  const std::vector<std::string> features;
  const tzr::media_insights::compatibility::ConsumerRequirements consumes{};
  tzr::media_insights::v3_to_v5::MediaInsightsCompiler compiler(compute, features, consumes,
                                                             v5::kProfile);
  // The mount depends on "a", and the extra list below names "a" again, so the node is asked for
  // the same dependency twice.
  const tzr::media::MountViews mounts{{.path = "in", .dependency = "a"}};
  const std::array<std::string_view, 2> extra{"b", "a"};
  compiler.add_container_node(tzr::media::ContainerParts{
      .name = "node",
      .script_path = "/input/run.py",
      .mounts = mounts.view(),
      .extra_dependencies = extra,
      .rate_limiting =
          dr::WindowRateLimitingConfig{.time_window_seconds = 60, .num_max_executions = 5},
      .standard_memory = false});

  // Fatal on a mismatch, because the lines below index the first element and would read past the
  // end of an empty list.
  ASSERT_EQ(compiler.elements.size(), 1u);
  EXPECT_EQ(compiler.container_node_names, std::vector<std::string>{"node"});
  const auto& node = std::get<dr::ComputeNode>(compiler.elements[0].element);
  EXPECT_EQ(compiler.elements[0].id, "node");
  EXPECT_EQ(node.node_name, "node");
  // The value() call throws if no rate limit was set, and std::get throws if another kind of limit
  // was, so either mistake ends the test here.
  const auto& window = std::get<dr::WindowRateLimitingConfig>(node.rate_limiting.value().method);
  EXPECT_EQ(window.time_window_seconds, 60u);
  EXPECT_EQ(window.num_max_executions, 5u);
  const auto& branch = std::get<dr::ComputeNodeBranch>(node.node);
  // Dependencies of mounts come first and the extra ones follow in the order given. The repeated
  // "a" is kept, so nothing is sorted or merged.
  EXPECT_EQ(branch.dependencies, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(branch.output_format, dr::ComputeNodeFormat::Zip);
  // The protocol number and the attestation id both come from the Python specification: 7 is its
  // worker protocol, and its id p is appended to a fixed prefix. The driver's would have been 3
  // and d.
  EXPECT_EQ(branch.protocol.value().version, 7u);
  EXPECT_EQ(branch.attestation_specification_id, "attestation_specification-p");

  // The configuration is a message of its own with a length prefix in front, carried as plain
  // bytes in the branch, so it has to be decoded separately and with the prefix-aware function.
  const auto config =
      tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(branch.config);
  const auto& image = config.static_image.value();
  // The caller gives only the script path; the compiler puts the interpreter in front of it.
  EXPECT_EQ(image.command, (std::vector<std::string>{"python3", "/input/run.py"}));
  EXPECT_EQ(image.output_path, "/output");
  EXPECT_FALSE(image.enable_logs_on_error);
  EXPECT_FALSE(image.enable_logs_on_success);
  // With standard_memory off, the node asks for 2147483648 bytes, which is 2^31 or 2 GiB. That is
  // one more than a signed 32-bit number can hold.
  EXPECT_EQ(image.minimum_container_memory_size, 2147483648ULL);
  // An exact comparison is fine here, since 1.0 has an exact float representation.
  EXPECT_EQ(image.extra_chunk_cache_size_to_available_memory_ratio, 1.0F);
  EXPECT_FALSE(image.network_access.has_value());
}

}  // namespace

// The room written as it is built (role grants encoded once, members written
// from them) is the encoding of the room built as a value, whatever the
// switches and members; refusals are the same.
TEST(MediaInsightsCompiler, EncodedCompileIsTheValueEncoded) {
  namespace media = tzr::media;
  // As in the other tests, the arguments are JSON text and the main addresses are fixed to p@x and
  // a@x. Model evaluation is always null, even in the case that switches it on.
  const auto record = [&](const std::string& publishers, const std::string& observers,
                          const std::string& agencies, const std::string& partners) {
    const std::string text = R"(["r","n","p@x","a@x",)" + publishers + R"(,["a@x","b@x"],)" +
                             observers + "," + agencies + "," + partners +
                             R"(,"STRING",null,null,"pem",)" + kSpec + "," + kPySpec + "]";
    // The records are built inside initialiser lists, outside the try blocks further down, so a
    // bad text is reported here together with its JSON.
    try {
      return read_buffered(text);
    } catch (const json::Error& e) {
      ADD_FAILURE() << text << ": " << e.display();
      // Rethrowing also keeps the lambda from running off its end without a record to return.
      throw;
    }
  };
  const std::vector<std::string> all = {
      std::string(media::kEnableDebugMode),         std::string(media::kEnableInsights),
      std::string(media::kEnableLookalike),         std::string(media::kEnableRetargeting),
      std::string(media::kEnableExclusionTargeting), std::string(media::kEnableDataPartner),
      std::string(media::kEnableAdvertiserAudienceDownload),
      std::string(media::kEnableModelPerformanceEvaluation),
      std::string(media::kEnableRateLimitingOnPublishDataset)};
  const std::vector<std::string> partner_only = {std::string(media::kEnableDataPartner)};
  const std::vector<std::string> none;
  const tzr::media_insights::compatibility::ConsumerRequirements consumes{};

  // Features are held by pointer to the vectors declared above, which therefore have to outlive
  // the cases.
  struct Case {
    const char* what;
    v5::MediaInsightsComputeV5 compute;
    const std::vector<std::string>* features;
  };
  // The case with every switch needs a data partner list, or it would be refused. Its a@x is
  // advertiser and data partner at once, and one observer address is empty; both are accepted.
  const std::vector<Case> cases = {
      {"no switch, one member a role", record(R"(["p@x"])", "[]", "[]", "null"), &none},
      {"every switch, several members, an empty address",
       record(R"(["p@x","q@x"])", R"(["","o@x"])", R"(["g@x"])", R"(["d@x","a@x"])"), &all},
      {"data partners only", record(R"(["p@x"])", "[]", "[]", R"(["d@x"])"), &partner_only},
  };
  for (const Case& c : cases) {
    // An unexpected refusal is reported with its message and the next case still runs; uncaught,
    // it would end the whole test.
    try {
      const auto encoded = v5::Version::compile_encoded(c.compute, *c.features, consumes);
      const auto value =
          dr::encode_data_room(v5::Version::compile(c.compute, *c.features, consumes));
      // The view is copied into a vector so that both sides have the same type and are compared
      // byte by byte.
      EXPECT_EQ(std::vector<std::uint8_t>(encoded.view().begin(), encoded.view().end()), value)
          << c.what;
    } catch (const tzr::CompileError& e) {
      ADD_FAILURE() << c.what << ": " << e.message();
    }
  }

  // All of these are compiled with every switch on, so data partners are required. The last two
  // records give an empty list, which counts as provided, and so they reach the publisher and role
  // checks that they are meant to fail.
  const std::vector<std::pair<v5::MediaInsightsComputeV5, const char*>> refused = {
      {record(R"(["p@x"])", "[]", "[]", "null"), "Data partner emails not provided"},
      {record(R"(["q@x"])", "[]", "[]", R"([])"),
       R"(User p@x is set as the main publisher, however is not listed in the publisher list ["q@x"])"},
      {record(R"(["p@x"])", R"(["a@x"])", "[]", R"([])"), "User a@x cannot have multiple roles"},
  };
  for (const auto& [compute, message] : refused) {
    for (const bool encoded : {true, false}) {
      try {
        if (encoded) {
          v5::Version::compile_encoded(compute, all, consumes);
        } else {
          v5::Version::compile(compute, all, consumes);
        }
        // Reached only if compiling succeeded, so a refusal that disappears from just one of the
        // two forms is noticed too.
        ADD_FAILURE() << message;
      } catch (const tzr::CompileError& e) {
        EXPECT_EQ(e.message(), message);
      }
    }
  }
}
