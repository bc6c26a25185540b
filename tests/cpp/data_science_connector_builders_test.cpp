// The import, export and dataset sink builders that every node model from V6
// on lowers its connectors and sinks with, under the resolution rules of the
// V6 and the V9 compilers. The expected worker configurations are written
// field by field.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/builders/connectors.hpp"
#include "tzr/data_science/builders/dataset_sink.hpp"
#include "tzr/data_science/v2/node_compiler.hpp"
#include "wire_test_util.hpp"

namespace {

namespace v2 = tzr::data_science::v2;
namespace builders = tzr::data_science::shared::builders;
namespace v6 = tzr::data_science::v6::shared;
using builders::ExportConnectorRules;
using namespace wire_test;

// The cases below show two differences: V9 checks the exported node before the specification, and
// for some AWS exports it lists that node twice among the dependencies.
constexpr const ExportConnectorRules& kV6Rules = builders::V6_EXPORT_RULES;
constexpr const ExportConnectorRules& kV9Rules = builders::V9_EXPORT_RULES;
constexpr tzr::data_science::shared::VersionProfile kProfile{};

// The id serves twice, for the id and for the name, so it is copied and not moved.
v2::NodeV2 raw_leaf(std::string id) {
  return v2::NodeV2{.id = id,
                    .name = id + " name",
                    .kind = {v2::LeafNodeV2{.is_required = false, .kind = {v2::RawLeafNode{}}}}};
}

// Inputs and output of one builder call: the nodes "cred" and "data", and the specification "spec"
// with protocol 4, are the only names that resolve. Builders append to `elements`, so a case that
// reads its result through only_branch() needs a fresh fixture.
struct Fixture {
  v2::NodeMapV2 nodes{{"cred", raw_leaf("cred")}, {"data", raw_leaf("data")}};
  tzr::data_science::shared::WorkerProtocols protocols{{"spec", 4}};
  v2::Elements elements;
  const std::string id = "x";
  const std::string name = "X";
  builders::NodeHeader header() const { return {id, name}; }

  // Checks what is common to every successful build, then returns the branch for the case's own
  // checks. The result refers into `elements`, so nothing may be added while it is in use. The
  // expectations do not stop the method, so at(0) still runs after a wrong size.
  const dr::ComputeNodeBranch& only_branch() const {
    EXPECT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements.at(0).id, "x");
    EXPECT_EQ(compute_node(elements.at(0)).node_name, "X");
    const auto& b = branch(elements.at(0));
    EXPECT_EQ(b.output_format, dr::ComputeNodeFormat::Raw);
    EXPECT_EQ(b.attestation_specification_id, "spec");
    EXPECT_EQ(b.protocol.value().version, 4u);
    return b;
  }
};

const std::string kBucket = "my-bucket";
const std::string kRegion = "eu-west-1";
const std::optional<std::string> kKey = "out/key.csv";
// A missing key is nullopt, not an empty string.
const std::optional<std::string> kNoKey = std::nullopt;
const std::string kFile = "f.csv";

TEST(DataScienceConnectorBuilders, ImportsFromEachStore) {
  struct Case {
    const char* label;
    builders::ConnectorStore store;
    Bytes config;
  };
  // AWS sends bucket, region and key as fields 1, 2 and 3. GCS leaves out field 2 but keeps the
  // key at 3, and adds a number in outer field 3. Azure has the credentials node in field 1 and an
  // empty message in field 2, which must still be written.
  const Case cases[] = {
      {"aws", builders::AwsStore{kBucket, kRegion, kKey},
       framed(cat({msg(1, cat({str(1, "my-bucket"), str(2, "eu-west-1"), str(3, "out/key.csv")})),
                   str(2, "cred")}))},
      {"gcs", builders::GcsStore{kBucket, kKey},
       framed(cat({msg(1, cat({str(1, "my-bucket"), str(3, "out/key.csv")})), str(2, "cred"),
                   num(3, 1)}))},
      {"azure", builders::AzureStore{}, framed(cat({str(1, "cred"), msg(2, {})}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    builders::add_import_connector(f.header(), c.store, "cred", "spec", f.elements, f.protocols,
                                   f.nodes);
    const auto& b = f.only_branch();
    EXPECT_EQ(b.dependencies, std::vector<std::string>{"cred"});
    EXPECT_EQ(b.config, c.config);
  }
}

// Each call mends the fault that stopped the one before, so the next check in line shows. The
// first call has all three faults and must report the credentials.
TEST(DataScienceConnectorBuilders, ImportChecksCredentialsThenSpecificationThenKey) {
  Fixture f;
  auto import = [&](const builders::ConnectorStore& store, const std::string& credentials,
                    const std::string& spec) {
    builders::add_import_connector(f.header(), store, credentials, spec, f.elements, f.protocols,
                                   f.nodes);
  };
  const builders::ConnectorStore keyless = builders::AwsStore{kBucket, kRegion, kNoKey};
  expect_compile_error([&] { import(keyless, "nope", "nospec"); }, "No node found for 'nope'");
  expect_compile_error([&] { import(keyless, "cred", "nospec"); },
                       "No enclave specification found for 'nospec'");
  expect_compile_error([&] { import(keyless, "cred", "spec"); }, "Object key not provided");
  expect_compile_error(
      [&] {
        import(builders::GcsStore{kBucket, kNoKey}, "cred", "spec");
      },
      "Object key not provided");
  // All four refused calls shared this fixture, so one check proves that none of them left an
  // element behind.
  EXPECT_TRUE(f.elements.empty());
}

TEST(DataScienceConnectorBuilders, ExportsToEachStoreInEachShape) {
  const std::string cred = "cred";
  // Exactly one of these ends each AWS or GCS configuration: field 6 names the credentials node,
  // and field 7, an empty message, stands for a null credentials pointer.
  const Bytes user = msg(6, str(1, "cred"));
  const Bytes platform = msg(7, {});
  // The region appears twice for AWS, inside the endpoint and again as field 2. GCS has the
  // endpoint alone.
  const Bytes aws_head =
      cat({str(1, "https://my-bucket.s3.eu-west-1.amazonaws.com"), str(2, "eu-west-1")});
  const Bytes gcs_head = str(1, "https://my-bucket.storage.googleapis.com");
  // `credentials` is a pointer so that null can ask for platform credentials; it points at `cred`
  // above, which outlives the cases. `dependencies` is compared with order and repeats, the
  // credentials node coming first when there is one.
  struct Case {
    const char* label;
    const ExportConnectorRules& rules;
    builders::ConnectorStore store;
    const std::string* credentials;
    builders::ExportShape shape;
    std::vector<std::string> dependencies;
    Bytes config;
  };
  // For AWS and GCS, field 4 holds the node id and then the shape: field 3 for raw, or field 2 for
  // a zip, with 1 inside it for a single file and 2 for all files. Azure nests this under fields 3
  // and 1, uses field 4 for the zip, and sends no object key. V9 repeats "data" for AWS raw and
  // all files, but not for AWS single file or for GCS.
  const Case cases[] = {
      {"v6 aws raw",
       kV6Rules,
       builders::AwsStore{kBucket, kRegion, kKey},
       &cred,
       builders::ExportRaw{},
       {"cred", "data"},
       framed(cat({aws_head, msg(4, cat({str(1, "data"), msg(3, str(1, "out/key.csv"))})), user}))},
      {"v9 aws raw lists the exported node twice",
       kV9Rules,
       builders::AwsStore{kBucket, kRegion, kKey},
       &cred,
       builders::ExportRaw{},
       {"cred", "data", "data"},
       framed(cat({aws_head, msg(4, cat({str(1, "data"), msg(3, str(1, "out/key.csv"))})), user}))},
      {"v9 aws single file lists it once",
       kV9Rules,
       builders::AwsStore{kBucket, kRegion, kKey},
       &cred,
       builders::ExportZipSingleFile{kFile},
       {"cred", "data"},
       framed(cat({aws_head,
                   msg(4, cat({str(1, "data"),
                               msg(2, msg(1, cat({str(1, "out/key.csv"), str(2, "f.csv")})))})),
                   user}))},
      {"v9 aws all files, platform credentials, no key",
       kV9Rules,
       builders::AwsStore{kBucket, kRegion, kNoKey},
       nullptr,
       builders::ExportZipAllFiles{},
       {"data", "data"},
       framed(cat({aws_head, msg(4, cat({str(1, "data"), msg(2, msg(2, {}))})), platform}))},
      {"v6 aws all files does not send a present key",
       kV6Rules,
       builders::AwsStore{kBucket, kRegion, kKey},
       &cred,
       builders::ExportZipAllFiles{},
       {"cred", "data"},
       framed(cat({aws_head, msg(4, cat({str(1, "data"), msg(2, msg(2, {}))})), user}))},
      {"gcs raw",
       kV9Rules,
       builders::GcsStore{kBucket, kKey},
       &cred,
       builders::ExportRaw{},
       {"cred", "data"},
       framed(cat({gcs_head, msg(4, cat({str(1, "data"), msg(3, str(1, "out/key.csv"))})),
                   num(5, 1), user}))},
      {"gcs all files, platform credentials",
       kV9Rules,
       builders::GcsStore{kBucket, kNoKey},
       nullptr,
       builders::ExportZipAllFiles{},
       {"data"},
       framed(cat(
           {gcs_head, msg(4, cat({str(1, "data"), msg(2, msg(2, {}))})), num(5, 1), platform}))},
      {"azure raw",
       kV9Rules,
       builders::AzureStore{},
       &cred,
       builders::ExportRaw{},
       {"cred", "data"},
       framed(cat({str(1, "cred"), msg(3, msg(1, cat({str(1, "data"), msg(3, {})})))}))},
      {"azure single file",
       kV9Rules,
       builders::AzureStore{},
       &cred,
       builders::ExportZipSingleFile{kFile},
       {"cred", "data"},
       framed(cat({str(1, "cred"),
                   msg(3, msg(1, cat({str(1, "data"), msg(4, msg(1, str(1, "f.csv")))})))}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    builders::add_export_connector(f.header(), c.store, c.credentials, "data", c.shape, "spec",
                                   f.elements, f.protocols, f.nodes, c.rules);
    const auto& b = f.only_branch();
    EXPECT_EQ(b.dependencies, c.dependencies);
    EXPECT_EQ(b.config, c.config);
  }
}

// Rows carry more than one fault where order matters, so the message tells which check ran first.
// The second and third rows differ only in their rules and must give different messages.
TEST(DataScienceConnectorBuilders, ExportFailuresInTheirOrder) {
  const std::string cred = "cred";
  const std::string missing = "nope";
  struct Case {
    const char* label;
    const ExportConnectorRules& rules;
    builders::ConnectorStore store;
    const std::string* credentials;
    std::string exported;
    builders::ExportShape shape;
    std::string specification;
    std::string message;
  };
  // The Azure all-files row also has null credentials, which the last row shows to be an error of
  // its own. Getting the zip message proves that the shape is checked first.
  const Case cases[] = {
      {"credentials first", kV6Rules, builders::AwsStore{kBucket, kRegion, kKey}, &missing, "gone",
       builders::ExportRaw{}, "nospec", "No node found for 'nope'"},
      {"v6: specification before the exported node", kV6Rules,
       builders::AwsStore{kBucket, kRegion, kKey}, &cred, "gone", builders::ExportRaw{}, "nospec",
       "No enclave specification found for 'nospec'"},
      {"v9: exported node before the specification", kV9Rules,
       builders::AwsStore{kBucket, kRegion, kKey}, &cred, "gone", builders::ExportRaw{}, "nospec",
       "No node found for 'gone'"},
      {"raw needs a key", kV6Rules, builders::AwsStore{kBucket, kRegion, kNoKey}, &cred, "data",
       builders::ExportRaw{}, "spec", "Object key not provided"},
      {"single file needs a key", kV9Rules, builders::GcsStore{kBucket, kNoKey}, &cred, "data",
       builders::ExportZipSingleFile{kFile}, "spec", "Object key not provided"},
      {"azure refuses all files before checking credentials", kV9Rules, builders::AzureStore{},
       nullptr, "data", builders::ExportZipAllFiles{}, "spec",
       "Exporting multiple zip files to Azure is not supported"},
      {"azure needs a credentials node", kV9Rules, builders::AzureStore{}, nullptr, "data",
       builders::ExportRaw{}, "spec",
       "Azure export worker requires credentials to be specified in terms of a dependency id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    expect_compile_error(
        [&] {
          builders::add_export_connector(f.header(), c.store, c.credentials, c.exported, c.shape,
                                         c.specification, f.elements, f.protocols, f.nodes,
                                         c.rules);
        },
        c.message);
    // A refused export must leave no half-built element, whichever check stopped it.
    EXPECT_TRUE(f.elements.empty());
  }
}

TEST(DataScienceConnectorBuilders, EndpointNamesMustBeHostNameParts) {
  // In order: too short, too long, upper case, a slash, a leading hyphen, a trailing dot, a space,
  // and empty. Names become part of a URL's host, so a slash would cut it short: "bucket/x" would
  // leave just "bucket" as the host.
  const std::string bad_buckets[] = {
      "ab", std::string(64, 'a'), "My-Bucket", "bucket/x", "-bucket", "bucket.", "buc ket", ""};
  for (const auto& bucket : bad_buckets) {
    SCOPED_TRACE(bucket);
    EXPECT_THROW(builders::aws_s3_endpoint("x", bucket, kRegion), tzr::CompileError);
    EXPECT_THROW(builders::gcs_endpoint("x", bucket), tzr::CompileError);
  }
  // A region may not contain a dot, although a bucket may, as "a.b-c9" below shows.
  for (const std::string region : {"", "EU-WEST-1", "eu-west-1.evil.com", "eu/west"}) {
    SCOPED_TRACE(region);
    EXPECT_THROW(builders::aws_s3_endpoint("x", kBucket, region), tzr::CompileError);
  }
  // At three characters "a@b" is long enough, like "abc" below, so only the '@' is at fault. In a
  // URL it would turn "a" into user information and leave a host that starts with "b". The first
  // argument is used to name the node in the message.
  expect_compile_error([] { builders::gcs_endpoint("exp", "a@b"); },
                       "Node 'exp': bucket 'a@b' cannot be part of the store's endpoint: it may "
                       "hold only lower-case letters, digits, dots and hyphens");
  EXPECT_EQ(builders::aws_s3_endpoint("x", "a.b-c9", "us-east-2"),
            "https://a.b-c9.s3.us-east-2.amazonaws.com");
  EXPECT_EQ(builders::gcs_endpoint("x", "abc"), "https://abc.storage.googleapis.com");
}

// Varies only what the sink tests look at; the dataset name is fixed to "ds", which the expected
// bytes repeat. Key and input are both node ids and both strings, so swapping them compiles.
v6::DatasetSinkComputationNode sink(std::string key, std::string input, v6::InputDataType type,
                                    std::optional<std::string> import_id, bool hex,
                                    std::string spec = "spec") {
  return v6::DatasetSinkComputationNode{
      .input = {.dependency = std::move(input),
                .dataset_name = "ds",
                .input_data_type = std::move(type)},
      .encryption_key_dependency = {.dependency = std::move(key), .is_key_hex_encoded = hex},
      .specification_id = std::move(spec),
      .dataset_import_id = std::move(import_id)};
}

TEST(DataScienceConnectorBuilders, DatasetSinkListsKeyThenInput) {
  using Zip = v6::ZipInputDataType;
  // `input_file` is the end of the message in field 1, after the input's id and dataset name.
  // `tail` is whatever follows the key's id in field 2.
  struct Case {
    const char* label;
    v6::DatasetSinkComputationNode node;
    Bytes input_file;
    Bytes tail;
  };
  // Presence counts, not content: an empty import id is still written as field 3, while nullopt
  // writes nothing. The hex flag is written only when true. An empty file list gives an empty
  // message in field 2, which keeps it distinct from all files, in field 1.
  const Case cases[] = {
      {"raw, no import id, not hex",
       sink("cred", "data", {v6::InputDataType::Raw{}}, std::nullopt, false),
       msg(3, {}),
       {}},
      {"all files, empty import id, hex",
       sink("cred", "data", {Zip{Zip::All{}}}, std::string(), true), msg(4, msg(1, {})),
       cat({str(3, ""), num(4, 1)})},
      {"listed files keep duplicates",
       sink("cred", "data", {Zip{std::vector<std::string>{"a", "a"}}}, "imp", false),
       msg(4, msg(2, cat({msg(1, str(1, "a")), msg(1, str(1, "a"))}))), str(3, "imp")},
      {"no listed files",
       sink("cred", "data", {Zip{std::vector<std::string>{}}}, std::nullopt, false),
       msg(4, msg(2, {})),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    builders::add_computation(f.header(), c.node, f.elements, f.protocols, f.nodes, kProfile);
    const auto& b = f.only_branch();
    // The key comes before the input here, although the configuration below has the input first.
    EXPECT_EQ(b.dependencies, (std::vector<std::string>{"cred", "data"}));
    EXPECT_EQ(b.config, framed(cat({msg(1, cat({str(1, "data"), str(2, "ds"), c.input_file})),
                                    str(2, "cred"), c.tail})));
  }
}

TEST(DataScienceConnectorBuilders, DatasetSinkFailuresInTheirOrder) {
  struct Case {
    std::string key, input, spec, message;
  };
  // Each row repairs the first fault of the row above, which fixes the order as key, input,
  // specification.
  const Case cases[] = {
      {"k?", "i?", "s?", "No node found for 'k?'"},
      {"cred", "i?", "s?", "No node found for 'i?'"},
      {"cred", "data", "s?", "No enclave specification found for 's?'"},
  };
  for (const auto& c : cases) {
    Fixture f;
    const auto node = sink(c.key, c.input, {v6::InputDataType::Raw{}}, std::nullopt, false, c.spec);
    expect_compile_error(
        [&] {
          builders::add_computation(f.header(), node, f.elements, f.protocols, f.nodes, kProfile);
        },
        c.message);
    // The specification is checked last, after both nodes have been found, and even then nothing
    // may have been added.
    EXPECT_TRUE(f.elements.empty());
  }
}

}  // namespace
