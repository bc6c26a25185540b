// The V6 node compiler: elements, ids, names, dependencies, mounts, commands
// and errors of each node kind, on a small room of every kind.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/data_science/v6/node_compiler.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/validation/v4/validation.hpp"
#include "tzr/validation/v6/validation.hpp"
#include "wire_test_util.hpp"

namespace {

namespace v6 = tzr::data_science::v6::shared;
namespace container = tzr::proto::workers::container;
using namespace wire_test;

// The ids are used by name in the tests below. Some entries are odd on purpose: "q" lists "tab"
// under two table names, "s" has two additional scripts with the same name, and "nostatic" and
// "po" have no entry in the protocol table of `Room`.
constexpr std::string_view kNodes =
    R"([{"id":"raw","name":"Raw","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}},)"
    R"({"id":"tab","name":"Table","kind":{"leaf":{"isRequired":false,"kind":{"table":{"columns":[)"
    R"({"name":"c","dataFormat":{"isNullable":false,"dataType":"integer"},)"
    R"("validation":{"formatType":"INTEGER","allowNull":false}}],)"
    R"("validationNode":{"staticContentSpecificationId":"nostatic","pythonSpecificationId":"py",)"
    R"("validation":{},"dropInvalidRows":true}}}}}},)"
    R"({"id":"q","name":"Q","kind":{"computation":{"kind":{"sql":{"specificationId":"sq",)"
    R"("statement":"SELECT 1","dependencies":[{"tableName":"t","nodeId":"tab"},{"tableName":"u","nodeId":"tab"}]}}}}},)"
    R"({"id":"l","name":"L","kind":{"computation":{"kind":{"sqlite":{)"
    R"("staticContentSpecificationId":"st","sqliteSpecificationId":"py","statement":"S",)"
    R"("dependencies":[{"tableName":"t","nodeId":"tab"},{"tableName":"r","nodeId":"raw"}],)"
    R"("enableLogsOnError":true,"enableLogsOnSuccess":false}}}}},)"
    R"({"id":"s","name":"S","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"py",)"
    R"("scriptingLanguage":"python","output":"/somewhere",)"
    R"("mainScript":{"name":"main.py","content":"print(1)\n"},)"
    R"("additionalScripts":[{"name":"a.py","content":"A"},{"name":"a.py","content":"B"}],)"
    R"("dependencies":["tab","q"],"enableLogsOnError":true,"enableLogsOnSuccess":true,)"
    R"("minimumContainerMemorySize":1024,"extraChunkCacheSizeToAvailableMemoryRatio":0.5}}}}},)"
    R"({"id":"r","name":"R","kind":{"computation":{"kind":{"scripting":{)"
    R"("staticContentSpecificationId":"st","scriptingSpecificationId":"py",)"
    R"("scriptingLanguage":"r","output":"/output","mainScript":{"name":"m.R","content":"x"},)"
    R"("additionalScripts":[],"dependencies":[],"enableLogsOnError":false,"enableLogsOnSuccess":false}}}}},)"
    R"({"id":"y","name":"Y","kind":{"computation":{"kind":{"syntheticData":{)"
    R"("staticContentSpecificationId":"st","synthSpecificationId":"py","columns":[],)"
    R"("dependency":"tab","outputOriginalDataStatistics":false,"epsilon":0.5,)"
    R"("enableLogsOnError":true,"enableLogsOnSuccess":true}}}}},)"
    R"({"id":"k","name":"K","kind":{"computation":{"kind":{"s3Sink":{"specificationId":"dm",)"
    R"("endpoint":"https://e","region":"","credentialsDependencyId":"raw","uploadDependencyId":"tab",)"
    R"("s3Provider":"Gcs"}}}}},)"
    R"({"id":"m","name":"M","kind":{"computation":{"kind":{"match":{)"
    R"("staticContentSpecificationId":"st","specificationId":"py","output":"/output",)"
    R"("dependencies":["raw","tab"],"config":"{\"query\":{\"==\":[{\"var\":\"a.x\"},{\"var\":\"b.x\"}]},\"round\":5}","enableLogsOnError":true,)"
    R"("enableLogsOnSuccess":false}}}}},)"
    R"({"id":"p","name":"P","kind":{"computation":{"kind":{"post":{"specificationId":"po",)"
    R"("dependency":"q","useMockBackend":false}}}}},)"
    R"({"id":"v","name":"V","kind":{"computation":{"kind":{"preview":{"dependency":"tab",)"
    R"("quotaBytes":18446744073709551615}}}}},)"
    R"({"id":"i","name":"I","kind":{"computation":{"kind":{"importConnector":{)"
    R"("kind":{"aws":{"objectKey":"in.csv","bucket":"my-bucket","region":"eu-west-1"}},)"
    R"("credentialsDependency":"tab","specificationId":"dm"}}}}},)"
    R"({"id":"x","name":"X","kind":{"computation":{"kind":{"exportConnector":{)"
    R"("kind":{"aws":{"objectKey":null,"bucket":"my-bucket","region":"eu-west-1"}},)"
    R"("credentialsDependency":"raw","specificationId":"dm",)"
    R"("dependency":{"name":"tab","exportType":{"zipAllFiles":[]}}}}}}},)"
    R"({"id":"d","name":"D","kind":{"computation":{"kind":{"datasetSink":{"input":{)"
    R"("dependency":"raw","datasetName":"ds","inputDataType":{"raw":[]}},)"
    R"("encryptionKeyDependency":{"dependency":"raw","isKeyHexEncoded":false},)"
    R"("specificationId":"dm","datasetImportId":null}}}}}])";

// Each test builds its own room, so it may erase nodes or protocols without affecting the others.
struct Room {
  v6::NodeMapV6 nodes;
  // The versions are all different, so a version read back from an element tells which
  // specification was used: 3 means "py", 7 means "sq".
  tzr::elements::WorkerProtocols protocols{{"py", 3}, {"st", 5}, {"sq", 7}, {"dm", 9}};

  Room() {
    for (auto& node : v6::read_nodes_v6_json(kNodes)) {
      // The id is copied first because the node that holds it is moved in the same call.
      const std::string id = node.id;
      nodes.emplace(id, std::move(node));
    }
  }
  // Compiles one node into a fresh list. A compile error is not caught here, so it fails the
  // calling test.
  tzr::elements::Elements compile(const std::string& id) const {
    tzr::elements::Elements elements;
    v6::add_node_configuration_elements(nodes.at(id), elements, protocols, nodes);
    return elements;
  }
  // The caller passes the list in so that it can see which elements were added before the error. A
  // compile that succeeds gives "ok", which then fails the comparison with the expected message.
  std::string error(const std::string& id, tzr::elements::Elements& elements) const {
    try {
      v6::add_node_configuration_elements(nodes.at(id), elements, protocols, nodes);
    } catch (const tzr::CompileError& e) {
      return e.message();
    }
    return "ok";
  }
};

// Returns a reference into `elements`, so the list must outlive the result; don't pass a
// temporary. A missing id throws, which gtest reports as a failure of the test.
const dr::ConfigurationElement& find(const tzr::elements::Elements& elements, std::string_view id) {
  for (const auto& element : elements) {
    if (element.id == id) return element;
  }
  throw std::runtime_error("no element " + std::string(id));
}

// Also checks the output path of every container that passes through. This matters for node "s",
// whose JSON asks for "/somewhere" while its container must still write to "/output". The element
// must hold a static image, since the optional is read without a check.
container::StaticImage image(const dr::ConfigurationElement& element) {
  auto config = tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(
      branch(element).config);
  EXPECT_EQ(config.static_image->output_path, "/output");
  return std::move(*config.static_image);
}
// Reads a static content element back as text. `std::get` throws if the configuration holds
// another kind.
std::string content(const dr::ConfigurationElement& element) {
  const auto config = tzr::proto::decode_with_length_prefix<container::StaticContentConfiguration>(
      branch(element).config);
  const auto& bytes = std::get<container::StaticContent>(config.kind).content;
  return std::string(bytes.begin(), bytes.end());
}
using Mounts = std::vector<std::pair<std::string, std::string>>;
// Keeps order and duplicates, so the tests can pin both.
Mounts mounts(const container::StaticImage& image) {
  Mounts out;
  for (const auto& m : image.mount_points) out.emplace_back(m.path, m.dependency);
  return out;
}
using Strings = std::vector<std::string>;

TEST(DataScienceV6NodeCompiler, Leaves) {
  Room room;
  tzr::elements::Elements raw;
  // The empty protocol table shows that a raw leaf needs no specification at all.
  v6::add_node_configuration_elements(room.nodes.at("raw"), raw, {}, room.nodes);
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].id, "raw");
  EXPECT_EQ(compute_node(raw[0]).node_name, "Raw");
  EXPECT_EQ(std::get<dr::ComputeNodeLeaf>(compute_node(raw[0]).node).is_required, true);

  // A table: its leaf, then the v3 pipeline. The static contents name the
  // static specification, unchecked, with the Python protocol.
  const auto table = room.compile("tab");
  // The two ids that start with `__validation` carry no node id, unlike the other five. The order
  // is checked too.
  EXPECT_EQ(ids(table), (Strings{"tab_leaf", "__validation_script", "__validation_check",
                                 "tab_validation_config", "tab_validation", "tab_validation_report",
                                 "tab_validation_check"}));
  EXPECT_EQ(compute_node(table[0]).node_name, "Table_leaf");
  EXPECT_EQ(branch(find(table, "tab_validation_config")).attestation_specification_id, "nostatic");
  EXPECT_EQ(branch(find(table, "tab_validation_config")).protocol->version, 3u);
  // Dropping invalid rows is asked for, and not passed on.
  auto without_drop = room.nodes;
  std::get<tzr::data_science::shared::TableLeafNodeV2>(
      std::get<v6::LeafNodeV2>(without_drop.at("tab").kind.value).kind.value)
      .validation_node.drop_invalid_rows = std::nullopt;
  tzr::elements::Elements plain;
  v6::add_node_configuration_elements(without_drop.at("tab"), plain, room.protocols, without_drop);
  EXPECT_EQ(plain, table);

  // The leaf is added before the Python specification is looked up, so the failure leaves it in
  // the list. After an error a caller can't assume that its list is unchanged.
  tzr::elements::Elements partial;
  room.protocols.erase("py");
  EXPECT_EQ(room.error("tab", partial), "No python enclave specification found for 'py'");
  EXPECT_EQ(ids(partial), Strings{"tab_leaf"});
}

TEST(DataScienceV6NodeCompiler, SqlAndSqlite) {
  Room room;
  const auto sql = room.compile("q");
  ASSERT_EQ(sql.size(), 1u);
  // A table dependency brings two ids, the validated data and its check. Ids are not merged, so
  // the two table names on "tab" give the pair twice.
  EXPECT_EQ(branch(sql[0]).dependencies, (Strings{"tab_validation", "tab_validation_check",
                                                  "tab_validation", "tab_validation_check"}));
  EXPECT_EQ(branch(sql[0]).output_format, dr::ComputeNodeFormat::Zip);
  EXPECT_EQ(branch(sql[0]).protocol->version, 7u);

  const auto sqlite = room.compile("l");
  EXPECT_EQ(ids(sqlite), (Strings{"l_configuration", "l_container"}));
  EXPECT_EQ(compute_node(sqlite[0]).node_name, "L_configuration");
  EXPECT_EQ(compute_node(sqlite[1]).node_name, "L");
  const auto container = image(sqlite[1]);
  // Inputs are called by the names of the nodes, "Table" and "Raw", and not by the table names "t"
  // and "r" of the statement's dependencies. The arguments must equal the mount paths checked
  // next.
  EXPECT_EQ(container.command, (Strings{"run-sql-worker", "--input", "Table", "--input", "Raw",
                                        "--config", "L_configuration"}));
  EXPECT_EQ(mounts(container), (Mounts{{"Table", "tab_validation"},
                                       {"Raw", "raw"},
                                       {"L_configuration", "l_configuration"}}));
  // The ids that are mounted come first, and the check of "tab" comes last. It is a dependency
  // only and has no mount point. Scripts order this differently: there the check directly follows
  // its data.
  EXPECT_EQ(branch(sqlite[1]).dependencies,
            (Strings{"tab_validation", "raw", "l_configuration", "tab_validation_check"}));
  // The JSON of "l" has no memory settings, so both values come from the compiler: 2147483648
  // bytes is 2 GiB.
  EXPECT_EQ(container.minimum_container_memory_size, 2147483648u);
  EXPECT_EQ(container.extra_chunk_cache_size_to_available_memory_ratio, 1.0F);
  EXPECT_TRUE(container.enable_logs_on_error);
  EXPECT_FALSE(container.enable_logs_on_success);

  // The configuration element uses "st" and is added before "py" is looked up, so it survives the
  // error.
  room.protocols.erase("py");
  tzr::elements::Elements partial;
  EXPECT_EQ(room.error("l", partial), "No enclave specification found for 'py'");
  EXPECT_EQ(ids(partial), Strings{"l_configuration"});
  // Both the specification and the dependency are now missing. The message names the node, which
  // shows that dependencies are resolved before the specification is looked up.
  room.protocols.erase("sq");
  room.nodes.erase("tab");
  // The failed compile above left an element in the list, which would spoil the check for an empty
  // one.
  partial.clear();
  EXPECT_EQ(room.error("q", partial), "No node found for 'tab'");
  EXPECT_TRUE(partial.empty());
}

TEST(DataScienceV6NodeCompiler, PythonAndRScripts) {
  Room room;
  const auto python = room.compile("s");
  // Additional scripts get their ids from their position, so two scripts called "a.py" still give
  // distinct elements.
  EXPECT_EQ(ids(python), (Strings{"s_script_0", "s_script_1", "s_main_script",
                                  "s_main_script_wrapped", "s_container"}));
  EXPECT_EQ(compute_node(find(python, "s_main_script")).node_name, "main.py");
  EXPECT_EQ(compute_node(find(python, "s_main_script_wrapped")).node_name, "main.py_wrapped");
  // The user's script moves to the `_wrapped` element, while `s_main_script` holds a generated
  // wrapper that imports it. Code that looks for the user's text must not read `s_main_script`.
  EXPECT_EQ(content(find(python, "s_main_script_wrapped")), "print(1)\n");
  const std::string wrapper = content(find(python, "s_main_script"));
  // Size and line count pin the wrapper's text without repeating it. An edit to the wrapper has to
  // update both numbers.
  EXPECT_EQ(wrapper.size(), 277u);
  EXPECT_EQ(std::count(wrapper.begin(), wrapper.end(), '\n'), 14);
  EXPECT_NE(wrapper.find("from quillmoor_util.error import catch_safe_error"), std::string::npos);
  EXPECT_NE(wrapper.find("import __main_script"), std::string::npos);
  const auto& run = find(python, "s_container");
  EXPECT_EQ(compute_node(run).node_name, "S");
  // Order matters: main script, additional scripts, the dependencies in the order of the node's
  // list, then the wrapped script. "q" gives a single id because an SQL node has no separate
  // check.
  EXPECT_EQ(branch(run).dependencies,
            (Strings{"s_main_script", "s_script_0", "s_script_1", "tab_validation",
                     "tab_validation_check", "q", "s_main_script_wrapped"}));
  const auto container = image(run);
  EXPECT_EQ(container.command, (Strings{"python", "/input/script.py"}));
  // The wrapper takes the path that the command runs, and the user's script is mounted as
  // `__main_script.py`, the module name the wrapper imports. Both additional scripts keep the path
  // "code/a.py", since mounts are not merged by path.
  EXPECT_EQ(mounts(container), (Mounts{{"script.py", "s_main_script"},
                                       {"code/a.py", "s_script_0"},
                                       {"code/a.py", "s_script_1"},
                                       {"Table", "tab_validation"},
                                       {"Q", "q"},
                                       {"__main_script.py", "s_main_script_wrapped"}}));
  // Values given in the JSON replace nothing and pass through as they are.
  EXPECT_EQ(container.minimum_container_memory_size, 1024u);
  EXPECT_EQ(container.extra_chunk_cache_size_to_available_memory_ratio, 0.5F);

  const auto r = room.compile("r");
  // This script gets no wrapper: its main script element holds the user's text directly.
  EXPECT_EQ(ids(r), (Strings{"r_main_script", "r_container"}));
  EXPECT_EQ(content(r[0]), "x");
  const auto r_container = image(r[1]);
  EXPECT_EQ(r_container.command, (Strings{"Rscript", "/input/script.R"}));
  EXPECT_EQ(mounts(r_container), (Mounts{{"script.R", "r_main_script"}}));
  // Absent settings stay absent here, unlike the SQLite container, which gets fixed values.
  EXPECT_EQ(r_container.minimum_container_memory_size, std::nullopt);
  EXPECT_EQ(r_container.extra_chunk_cache_size_to_available_memory_ratio, std::nullopt);

  // The four elements left are the two additional scripts, the wrapper and the wrapped script, so
  // contents are added before dependencies are resolved. The message also differs from the SQL
  // one, which names the missing node.
  room.nodes.erase("q");
  tzr::elements::Elements partial;
  EXPECT_EQ(room.error("s", partial), "Node not found");
  EXPECT_EQ(partial.size(), 4u);
  // The first element is static content and needs "st", so nothing has been added when this lookup
  // fails.
  room.protocols.erase("st");
  partial.clear();
  EXPECT_EQ(room.error("r", partial), "No enclave specification found for 'st'");
  EXPECT_TRUE(partial.empty());
}

TEST(DataScienceV6NodeCompiler, SyntheticDataAndMatching) {
  Room room;
  const auto synth = room.compile("y");
  EXPECT_EQ(ids(synth), (Strings{"y_configuration", "y_container"}));
  // The check is listed as a dependency but is absent from the mounts below: the container waits
  // on it without reading it from a path of its own.
  EXPECT_EQ(branch(synth[1]).dependencies,
            (Strings{"y_configuration", "tab_validation", "tab_validation_check"}));
  const auto synth_container = image(synth[1]);
  EXPECT_EQ(synth_container.command, Strings{"generate-synth-data"});
  EXPECT_EQ(mounts(synth_container),
            (Mounts{{"config", "y_configuration"}, {"input", "tab_validation"}}));
  EXPECT_EQ(synth_container.minimum_container_memory_size, std::nullopt);

  const auto match = room.compile("m");
  EXPECT_EQ(ids(match), (Strings{"m_matching_config", "m_script", "m_match_node",
                                 "m_match_filter_script", "m_match_filter_node"}));
  // The configuration is rewritten rather than copied. The query is kept, the node's round of 5
  // becomes 100, epsilon and sensitivity are added, and `dependency_paths` lists the dependencies'
  // node names. Those must equal the mount paths of the match container, "Raw" and "Table".
  EXPECT_EQ(
      content(match[0]),
      R"({"query":{"==":[{"var":"a.x"},{"var":"b.x"}]},"round":100,"epsilon":1,"sensitivity":10,"dependency_paths":["Raw","Table"]})");
  // The intermediate container is named after its own id. The node's display name "M" goes to the
  // filter container, the last element, whose result stands for the node.
  EXPECT_EQ(compute_node(match[2]).node_name, "m_match_node");
  EXPECT_EQ(branch(match[2]).dependencies, (Strings{"raw", "tab_validation", "tab_validation_check",
                                                    "m_matching_config", "m_script"}));
  const auto run = image(match[2]);
  EXPECT_EQ(run.command, (Strings{"python3", "/input/match.py"}));
  EXPECT_EQ(mounts(run), (Mounts{{"Raw", "raw"},
                                 {"Table", "tab_validation"},
                                 {"matching_node_config.json", "m_matching_config"},
                                 {"match.py", "m_script"}}));
  EXPECT_EQ(compute_node(match[4]).node_name, "M");
  // The filter reads the match results alone and does not list the input data again.
  EXPECT_EQ(branch(match[4]).dependencies, (Strings{"m_match_node", "m_match_filter_script"}));
  const auto filter = image(match[4]);
  EXPECT_EQ(filter.command, (Strings{"python3", "/input/match_filter.py"}));
  EXPECT_EQ(mounts(filter), (Mounts{{"match_results", "m_match_node"},
                                    {"match_filter.py", "m_match_filter_script"}}));

  // The change is made on a copy, so `room` keeps a valid configuration.
  auto broken = room.nodes;
  std::get<tzr::data_science::shared::MatchingComputationNode>(
      std::get<v6::ComputationNodeV6>(broken.at("m").kind.value).kind.value)
      .config = "not json";
  tzr::elements::Elements none;
  // `EXPECT_THROW` checks only the type, so the inner block compares the message and throws again
  // to satisfy the macro.
  EXPECT_THROW(
      try {
        v6::add_node_configuration_elements(broken.at("m"), none, room.protocols, broken);
      } catch (const tzr::CompileError& e) {
        EXPECT_EQ(e.message(), "Failed to deserialise Match node config");
        throw;
      },
      tzr::CompileError);
  // The configuration is parsed before any element is added.
  EXPECT_TRUE(none.empty());
}

TEST(DataScienceV6NodeCompiler, PostPreviewSinksAndConnectors) {
  Room room;
  tzr::elements::Elements post;
  // "po" is missing from the protocol table, yet the message is about the node kind: the kind is
  // refused before any specification is looked up.
  EXPECT_EQ(room.error("p", post), "Post computation nodes no longer supported");
  EXPECT_TRUE(post.empty());

  const auto preview = room.compile("v");
  ASSERT_EQ(preview.size(), 1u);
  const auto& airlock = std::get<dr::ComputeNodeAirlock>(compute_node(preview[0]).node);
  // This is 2^64 - 1, the largest 64-bit unsigned value. Reading the JSON number through a double
  // would round it to 2^64, so the check also guards exact parsing.
  EXPECT_EQ(airlock.quota_bytes, 18446744073709551615u);
  // The airlock has room for one dependency and takes the validated data, not the leaf or the
  // check.
  EXPECT_EQ(airlock.airlocked_dependency, "tab_validation");

  // A GCS sink needs no region; only the two main ids are listed.
  const auto sink = room.compile("k");
  EXPECT_EQ(branch(sink[0]).dependencies, (Strings{"raw", "tab_validation"}));
  EXPECT_EQ(branch(sink[0]).output_format, dr::ComputeNodeFormat::Raw);
  // The empty region writes no field 2, and the provider appears as 1 in field 5. The export
  // further down shows the opposite case, with a region in field 2 and no field 5.
  EXPECT_EQ(
      branch(sink[0]).config,
      framed(cat({str(1, "https://e"), msg(4, cat({str(1, "tab_validation"), msg(2, msg(2, {}))})),
                  num(5, 1), msg(6, str(1, "raw"))})));
  // The region of "k" is empty, so switching the provider is enough to reach the error.
  auto aws = room.nodes;
  std::get<tzr::data_science::shared::S3SinkComputationNode>(
      std::get<v6::ComputationNodeV6>(aws.at("k").kind.value).kind.value)
      .s3_provider = tzr::data_science::shared::S3Provider::Aws;
  tzr::elements::Elements none;
  try {
    v6::add_node_configuration_elements(aws.at("k"), none, room.protocols, aws);
    ADD_FAILURE();
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "AWS S3Sink Computation requires region to be set");
  }

  // The import reads the credentials' main id alone.
  const auto import = room.compile("i");
  EXPECT_EQ(branch(import[0]).dependencies, Strings{"tab_validation"});
  EXPECT_EQ(branch(import[0]).config,
            framed(cat({msg(1, cat({str(1, "my-bucket"), str(2, "eu-west-1"), str(3, "in.csv")})),
                        str(2, "tab_validation")})));

  const auto exported = room.compile("x");
  // An export lists the check of its input as well, while the sink above lists only the data id.
  EXPECT_EQ(branch(exported[0]).dependencies,
            (Strings{"raw", "tab_validation", "tab_validation_check"}));
  // The endpoint is put together from bucket and region: "my-bucket" and "eu-west-1" give the host
  // shown. Beyond that the message has the same layout as the sink's.
  EXPECT_EQ(branch(exported[0]).config,
            framed(cat({str(1, "https://my-bucket.s3.eu-west-1.amazonaws.com"), str(2, "eu-west-1"),
                        msg(4, cat({str(1, "tab_validation"), msg(2, msg(2, {}))})),
                        msg(6, str(1, "raw"))})));

  const auto dataset = room.compile("d");
  // "raw" is both the input and the encryption key and is listed once for each role, without
  // merging.
  EXPECT_EQ(branch(dataset[0]).dependencies, (Strings{"raw", "raw"}));
  // The false hex flag and the null import id write no fields, but the empty message in field 3 is
  // still written, because its presence is what marks the input as raw.
  EXPECT_EQ(branch(dataset[0]).config,
            framed(cat({msg(1, cat({str(1, "raw"), str(2, "ds"), msg(3, {})})), str(2, "raw")})));
}

// Rooms v7 and v8 run this compiler with another validation generation, and
// v8 with its force-Spark switch, which only the validation container sees.
TEST(DataScienceV6NodeCompiler, ValidationSettingsOfLaterRooms) {
  Room room;
  // Passes the settings explicitly, where the other tests leave that argument to its default.
  auto compile = [&](const v6::NodeCompilerSettings& settings) {
    tzr::elements::Elements elements;
    v6::add_node_configuration_elements(room.nodes.at("tab"), elements, room.protocols, room.nodes,
                                        settings);
    return elements;
  };
  const auto v7 = compile({.table_validation = &tzr::validation::v4::add_nodes_for_validation,
                           .force_spark_validation = false});
  // One element more than the default pipeline in the first test: `tab_validation_log` sits
  // between the validation and its report.
  const Strings v4_ids = {
      "tab_leaf",       "__validation_script", "__validation_check",    "tab_validation_config",
      "tab_validation", "tab_validation_log",  "tab_validation_report", "tab_validation_check"};
  EXPECT_EQ(ids(v7), v4_ids);
  const auto off = compile({.table_validation = &tzr::validation::v6::add_nodes_for_validation,
                            .force_spark_validation = false});
  const auto on = compile({.table_validation = &tzr::validation::v6::add_nodes_for_validation,
                           .force_spark_validation = true});
  EXPECT_EQ(ids(on), v4_ids);
  // Has to stop the test on a mismatch, because the loop indexes both lists with the size of one.
  ASSERT_EQ(on.size(), off.size());
  for (std::size_t i = 0; i < on.size(); ++i) {
    if (on[i].id == "tab_validation") {
      // The expected command is the one compiled without the switch plus one last argument, so the
      // rest of the command may change without touching this test. For this element only the
      // command is compared; the others must be equal as a whole.
      auto command = image(off[i]).command;
      command.push_back("--force-spark");
      EXPECT_EQ(image(on[i]).command, command);
    } else {
      EXPECT_EQ(on[i], off[i]) << on[i].id;
    }
  }
}

}  // namespace
