#include "tzr/media/nodes.hpp"

#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::media {
namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

dr::ConfigurationElement container_element(std::string id, container::StaticImage image,
                                           std::vector<std::string> dependencies,
                                           std::uint32_t protocol, std::string attestation_id,
                                           std::optional<dr::RateLimitingConfig> rate_limiting) {
  const container::ContainerWorkerConfiguration configuration{.static_image = std::move(image)};
  return dr::ConfigurationElement{
      .id = id,
      .element = dr::ComputeNode{
          .node_name = std::move(id),
          .rate_limiting = std::move(rate_limiting),
          .node = dr::ComputeNodeBranch{
              .config = container::encode_container_worker_configuration(configuration),
              .dependencies = std::move(dependencies),
              .output_format = dr::ComputeNodeFormat::Zip,
              .protocol = dr::ComputeNodeProtocol{.version = protocol},
              .attestation_specification_id = std::move(attestation_id)}}};
}

}  // namespace

void add_container_node(CompilerState& state, ContainerNode node) {
  std::vector<std::string> dependencies;
  dependencies.reserve(node.mount_points.size() + node.extra_dependencies.size());
  for (const auto& mount : node.mount_points) dependencies.push_back(mount.dependency);
  for (auto& extra : node.extra_dependencies) dependencies.push_back(std::move(extra));

  std::vector<std::string> command;
  command.reserve(2);
  command.emplace_back("python3");
  command.push_back(std::move(node.script_path));
  container::StaticImage image{.command = std::move(command),
                               .mount_points = std::move(node.mount_points),
                               .output_path = "/output",
                               .enable_logs_on_error = node.enable_logs,
                               .enable_logs_on_success = node.enable_logs};
  if (!node.standard_memory) {
    image.minimum_container_memory_size = 2147483648ULL;
    image.extra_chunk_cache_size_to_available_memory_ratio = 1.0F;
  }
  std::optional<dr::RateLimitingConfig> rate_limiting;
  if (node.rate_limiting) rate_limiting = dr::RateLimitingConfig{.method = *node.rate_limiting};

  state.elements.push_back(container_element(
      std::move(node.name), std::move(image), std::move(dependencies), state.python_worker_protocol,
      state.python_attestation_id, std::move(rate_limiting)));
  state.write_out();
}

namespace {

// A static branch written from the text straight into the room: as a value
// its configuration would hold one more copy of the text. The bytes are
// those of the value add_static_text_node builds without a writer.
void write_static_text_node(CompilerState& state, std::string id, std::string_view content) {
  using proto::varint_size;
  using proto::WireType;
  // A length-delimited field of tag 1 to 15 holding n bytes.
  const auto field = [](std::size_t n) { return 1 + varint_size(n) + n; };
  const std::size_t size = content.size();
  // The worker configuration: its length, then the static content (tag 2),
  // whose one field is written only when the content is not empty.
  const std::size_t inner = size == 0 ? 0 : field(size);
  const std::size_t config_body = field(inner);
  const std::size_t config = varint_size(config_body) + config_body;
  const std::uint32_t version = state.driver_worker_protocol;
  const std::size_t protocol = version == 0 ? 0 : 1 + varint_size(version);
  const std::string& specification = state.driver_attestation_id;
  std::size_t branch = field(config) + field(protocol);
  if (!specification.empty()) branch += field(specification.size());
  const std::size_t name = id.empty() ? 0 : field(id.size());
  const std::size_t node = name + field(branch);
  const std::size_t element = name + field(node);
  const auto text = [](proto::Writer& w, std::uint32_t tag, std::string_view value) {
    w.key(tag, WireType::LengthDelimited);
    w.varint(value.size());
    w.raw(value.data(), value.size());
  };
  const std::string kept = id;
  state.write_element(std::move(id), element, [&](proto::Writer& w) {
    if (!kept.empty()) text(w, 1, kept);    // ConfigurationElement.id
    w.key(2, WireType::LengthDelimited);    // ConfigurationElement.computeNode
    w.varint(node);
    if (!kept.empty()) text(w, 1, kept);    // ComputeNode.nodeName
    w.key(3, WireType::LengthDelimited);    // ComputeNode.branch
    w.varint(branch);
    w.key(1, WireType::LengthDelimited);    // ComputeNodeBranch.config
    w.varint(config);
    w.varint(config_body);
    w.key(2, WireType::LengthDelimited);    // the static content
    w.varint(inner);
    if (size != 0) text(w, 1, content);
    // No dependencies; the Raw output format is the default, not written.
    w.key(4, WireType::LengthDelimited);    // ComputeNodeBranch.protocol
    w.varint(protocol);
    if (version != 0) {
      w.key(1, WireType::Varint);
      w.varint(version);
    }
    if (!specification.empty()) text(w, 5, specification);
  });
}

}  // namespace

void add_static_text_node(CompilerState& state, std::string id, std::string_view content) {
  if (state.writer != nullptr) {
    write_static_text_node(state, std::move(id), content);
    return;
  }
  // Scripts and packages are encoded straight from the caller's text.
  state.add_branch_node(std::move(id), container::encode_static_content(content), {},
                        dr::ComputeNodeFormat::Raw, Enclave::Driver);
}

void add_ingestion_node(CompilerState& state, std::string_view name, std::string_view script,
                        std::string_view dataset, bool validated, ContainerSettings settings) {
  const std::string script_node = std::string(name) + "_script";
  add_static_text_node(state, script_node, script);

  // A validated dataset is read from its validation node's output, under the
  // same path as the raw leaf would be.
  std::vector<MountPoint> mounts = mount_list(
      MountPoint{.path = "ingest.py", .dependency = script_node},
      MountPoint{.path = std::string(dataset),
                 .dependency =
                     validated ? std::string(dataset) + "_validation" : std::string(dataset)},
      package_mount(), configuration_mount());
  std::vector<std::string> extra;
  if (validated) extra.push_back(std::string(dataset) + "_validation_check");

  add_container_node(state, ContainerNode{.mount_points = std::move(mounts),
                                          .extra_dependencies = std::move(extra),
                                          .name = std::string(name),
                                          .script_path = "/input/ingest.py",
                                          .standard_memory = settings.standard_memory,
                                          .enable_logs = settings.enable_logs});
}

void add_ingest_matching_node(CompilerState& state, std::string_view script,
                              ContainerSettings settings) {
  add_static_text_node(state, "ingest_matching_script", script);
  add_container_node(
      state,
      ContainerNode{.mount_points = mount_list(
                        MountPoint{.path = "ingest.py", .dependency = "ingest_matching_script"},
                        mount_node("ingest_audiences"), mount_node("matching"), package_mount(),
                        configuration_mount()),
                    .name = "ingest_matching",
                    .script_path = "/input/ingest.py",
                    .standard_memory = settings.standard_memory,
                    .enable_logs = settings.enable_logs});
}

void add_report_node(CompilerState& state) {
  container::StaticImage image{
      .command = {"cp", "/input/upstream/report.json", "/output/report.json"},
      .mount_points = {{.path = "upstream", .dependency = "ingest_audiences"}},
      .output_path = "/output",
      .enable_logs_on_error = true,
      .enable_logs_on_success = true};
  state.elements.push_back(container_element("ingest_audiences_report", std::move(image),
                                             {"ingest_audiences"}, state.python_worker_protocol,
                                             state.python_attestation_id, std::nullopt));
}

void add_dataset_leaf(CompilerState& state, std::string id, bool is_required,
                      std::optional<dr::WindowRateLimitingConfig> window) {
  std::optional<dr::RateLimitingConfig> rate_limiting;
  if (window) rate_limiting = dr::RateLimitingConfig{.method = *window};
  state.elements.push_back(dr::ConfigurationElement{
      .id = id,
      .element = dr::ComputeNode{.node_name = id,
                                 .rate_limiting = std::move(rate_limiting),
                                 .node = dr::ComputeNodeLeaf{.is_required = is_required}}});
}

void add_parameter_node(CompilerState& state, std::string id) {
  std::string node_name = id;
  state.elements.push_back(dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{.node_name = std::move(node_name),
                                 .node = dr::ComputeNodeParameter{.is_required = true}}});
}

void add_attestation_specification(CompilerState& state,
                                   const EnclaveSpecificationV0& specification,
                                   const std::string& element_id) {
  const auto bytes = decode_attestation_bytes_for_media(specification.attestation_proto_base64);
  proto::attestation::AttestationSpecification attestation;
  try {
    attestation = proto::attestation::decode_attestation_specification(bytes);
  } catch (const proto::DecodeError& e) {
    throw CompileError(e.display());
  }
  state.elements.push_back(
      dr::ConfigurationElement{.id = element_id, .element = std::move(attestation)});
}

void add_authentication_method(CompilerState& state, std::string_view root_certificate_pem) {
  state.elements.push_back(dr::ConfigurationElement{
      .id = "authentication_method",
      .element = dr::AuthenticationMethod{
          .vx_pki = dr::PkiPolicy{.root_certificate_pem = proto::Bytes(
                                      root_certificate_pem.begin(), root_certificate_pem.end())}}});
}

}  // namespace tzr::media
