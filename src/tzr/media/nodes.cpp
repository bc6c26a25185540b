/*
 * Turns the parts of media-room nodes into configuration elements, along one of two paths. With a
 * writer in the state, a node's nested sizes are added up from the inside out and its bytes go
 * straight into the room; without one, an element value is built and appended to `state.elements`.
 * Container, static text, input and report nodes choose between the paths on `state.writer`, while
 * the attestation and authentication elements are pushed as values in either case. Both paths have
 * to give the same bytes, so a field, default or order changed in one must change in the other,
 * and in the size sums as well as in the writes.
 */
#include "tzr/media/nodes.hpp"

#include <array>
#include <bit>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/media/copy_text.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/static_content.hpp"

namespace tzr::media {
namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// Value form of a container node, used when there is no writer. The id serves as element id and
// node name alike, and the output format is Zip for each container.
dr::ConfigurationElement container_element(std::string id, container::StaticImage image,
                                           std::vector<std::string> dependencies,
                                           std::uint32_t protocol, std::string attestation_id,
                                           std::optional<dr::RateLimitingConfig> rate_limiting) {
  const container::ContainerWorkerConfiguration configuration{.static_image = std::move(image)};
  // Initializers in braces run in order, so `.id` copies the id before `.node_name` moves it away;
  // swapping the two would leave the element id empty.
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

// Pieces of a hand-written encoding. Every tag written here is below 16,
// so a key is one byte.
using proto::small_field_size;
// A singular text field, left out when empty.
constexpr std::size_t text_field(std::string_view s) {
  // Must count exactly what put_text writes: "/output" takes 1 key byte, 1 length byte and 7
  // characters, so 9, while an empty text takes 0.
  return s.empty() ? 0 : small_field_size(s.size());
}
// Starts a nested field. The length goes out before the body, so the caller must already know it
// and then write exactly `size` bytes; one byte more or less would shift everything that follows.
void open(proto::Writer& w, std::uint32_t tag, std::size_t size) {
  w.key(tag, proto::WireType::LengthDelimited);
  w.varint(size);
}
// Writes the field even for an empty value, as repeated fields need: an empty command argument is
// still an argument. Its size is small_field_size, not text_field.
void put(proto::Writer& w, std::uint32_t tag, std::string_view value) {
  open(w, tag, value.size());
  copy_text(w, value);
}
// For singular fields, where empty and absent mean the same; pairs with text_field in the size
// sums.
void put_text(proto::Writer& w, std::uint32_t tag, std::string_view value) {
  if (!value.empty()) put(w, tag, value);
}

// A node's publish window: the body of its RateLimitingConfig.window, and
// the ComputeNode.rateLimiting field (5) that holds it as its one choice.
std::size_t window_body_size(const dr::WindowRateLimitingConfig& window) {
  // Zero values are left out, as proto3 does for defaults. A window of 3600 seconds and 10
  // executions gives (1 + 2) + (1 + 1) = 5 bytes, since 3600 needs a two-byte varint.
  std::size_t body = 0;
  if (window.time_window_seconds != 0) body += 1 + proto::varint_size(window.time_window_seconds);
  if (window.num_max_executions != 0) body += 1 + proto::varint_size(window.num_max_executions);
  return body;
}
// `body` must be window_body_size of the same window. With a body of 5, the inner field takes 7
// bytes and the outer one 9. A window whose two values are zero still writes both frames, so it
// stays distinct from no window at all.
void put_window(proto::Writer& w, const dr::WindowRateLimitingConfig& window, std::size_t body) {
  open(w, 5, small_field_size(body));  // ComputeNode.rateLimiting
  open(w, 1, body);         // RateLimitingConfig.window
  if (window.time_window_seconds != 0) {
    w.key(1, proto::WireType::Varint);
    w.varint(window.time_window_seconds);
  }
  if (window.num_max_executions != 0) {
    w.key(2, proto::WireType::Varint);
    w.varint(window.num_max_executions);
  }
}

// The platform's extra memory for the containers that hold whole datasets.
constexpr std::uint64_t kLargeContainerMemory = 2147483648ULL;
// Both constants must equal the literals that the value path of add_container_node sets on its
// StaticImage.
constexpr float kLargeContainerChunkCacheRatio = 1.0F;

// A Python container node written from its parts straight into the room,
// with no configuration or element value built first: a room has dozens of
// them, and as values each is a dozen allocations built, encoded and freed.
// The bytes are those container_element gives for the same node; its
// dependencies are the mounted nodes, then `extra_dependencies`.
template <class Mounts, class Extras>
void write_container_node(CompilerState& state, std::string id,
                          std::span<const std::string_view> command, const Mounts& mounts,
                          const Extras& extra_dependencies, bool enable_logs,
                          bool standard_memory,
                          const std::optional<dr::WindowRateLimitingConfig>& window) {
  using proto::varint_size;
  constexpr std::string_view output_path = "/output";
  // Accepts MountPoint and MountView alike. The size pass and the write pass both call it, so a
  // mount's announced length and its counted length come from one formula.
  const auto mount_body = [](const auto& m) {
    return text_field(m.path) + text_field(m.dependency);
  };
  // StaticImage: command (1), mounts (2), output path (3), the log flags
  // (4, 5), the memory settings (6, 7).
  std::size_t image = text_field(output_path);
  // Counted with small_field_size because the write pass uses put here: an empty argument still
  // costs its key and length, 2 bytes.
  for (std::string_view part : command) image += small_field_size(part.size());
  std::size_t dependencies = 0;
  // Each mount is counted twice, once as a path and dependency pair inside the image and once as a
  // plain dependency of the branch.
  for (const auto& m : mounts) {
    image += small_field_size(mount_body(m));
    dependencies += small_field_size(std::string_view(m.dependency).size());
  }
  for (std::string_view extra : extra_dependencies) dependencies += small_field_size(extra.size());
  // Two flags, each one key byte and one value byte.
  if (enable_logs) image += 4;
  // The memory size, 2^31, needs a five-byte varint and the ratio is a four-byte float, so with
  // their two keys this adds 11 bytes.
  if (!standard_memory) image += 1 + varint_size(kLargeContainerMemory) + 1 + 4;
  // The worker configuration, framed by its own length.
  const std::size_t configuration = small_field_size(image);
  // The encoded configuration starts with its own length, inside a bytes field that has a length
  // too. That is why the write pass emits `config` and then `configuration` before the image.
  const std::size_t config = varint_size(configuration) + configuration;
  const std::uint32_t version = state.python_worker_protocol;
  // Version 0 makes an empty protocol message, but the field itself is still written with length
  // 0, so it adds 2 bytes to the branch. The bare 2 in the branch sum is the Zip format's key and
  // one-byte value.
  const std::size_t protocol = version == 0 ? 0 : 1 + varint_size(version);
  const std::string& specification = state.python_attestation_id;
  // The branch: config (1), dependencies (2), the Zip format (3), protocol
  // (4), attestation specification (5).
  const std::size_t branch =
      small_field_size(config) + dependencies + 2 + small_field_size(protocol) + text_field(specification);
  // Kept apart from `rate_limiting` because put_window needs the innermost length again.
  const std::size_t window_body = window ? window_body_size(*window) : 0;
  // ComputeNode.rateLimiting holds the window as its one choice.
  const std::size_t rate_limiting = window ? small_field_size(small_field_size(window_body)) : 0;
  // The id is counted here as node name and once more in `element` as element id. Both sums must
  // come before the call below, which moves `id` away.
  const std::size_t node = text_field(id) + small_field_size(branch) + rate_limiting;
  const std::size_t element = text_field(id) + small_field_size(node);

  // The lambda takes the name from `kept`, since `id` has been moved from by the time it runs. Its
  // writes must add up to `element` and follow the order in which the sizes were nested.
  state.write_element(std::move(id), element, [&](proto::Writer& w, std::string_view kept) {
    put_text(w, 1, kept);  // ConfigurationElement.id
    open(w, 2, node);      // ConfigurationElement.computeNode
    put_text(w, 1, kept);  // ComputeNode.nodeName
    open(w, 3, branch);    // ComputeNode.branch
    open(w, 1, config);    // ComputeNodeBranch.config
    w.varint(configuration);
    open(w, 1, image);     // ContainerWorkerConfiguration.staticImage
    for (std::string_view part : command) put(w, 1, part);
    for (const auto& m : mounts) {
      open(w, 2, mount_body(m));
      put_text(w, 1, m.path);
      put_text(w, 2, m.dependency);
    }
    put_text(w, 3, output_path);
    if (enable_logs) {
      w.key(4, proto::WireType::Varint);
      w.varint(1);
      w.key(5, proto::WireType::Varint);
      w.varint(1);
    }
    if (!standard_memory) {
      w.key(6, proto::WireType::Varint);
      w.varint(kLargeContainerMemory);
      // The float goes out as its raw 32 bits under a fixed-width key; a varint would have another
      // wire type and another length.
      w.key(7, proto::WireType::ThirtyTwoBit);
      w.fixed32(std::bit_cast<std::uint32_t>(kLargeContainerChunkCacheRatio));
    }
    // Mounted nodes come first and extras after, as in the value path. Nothing removes duplicates,
    // so a node mounted twice is listed twice.
    for (const auto& m : mounts) put(w, 2, m.dependency);  // ComputeNodeBranch.dependencies
    for (std::string_view extra : extra_dependencies) put(w, 2, extra);
    w.key(3, proto::WireType::Varint);  // ComputeNodeBranch.outputFormat: Zip
    w.varint(static_cast<std::uint64_t>(dr::ComputeNodeFormat::Zip));
    open(w, 4, protocol);  // ComputeNodeBranch.protocol
    if (version != 0) {
      w.key(1, proto::WireType::Varint);
      w.varint(version);
    }
    put_text(w, 5, specification);
    if (window) put_window(w, *window, window_body);
  });
}

// A leaf (ComputeNode field 2) or a parameter (field 4), written from its
// parts: {id, ComputeNode{node_name = id, kind{is_required}, rate limit}}.
// The bytes are those of the value add_dataset_leaf and add_parameter_node
// build without a writer.
void write_input_node(CompilerState& state, std::string id, std::uint32_t kind, bool is_required,
                      const std::optional<dr::WindowRateLimitingConfig>& window) {
  using proto::varint_size;
  // When the flag is off, the leaf or parameter field is still opened with length 0 and takes 2
  // bytes. Without that empty field the encoding would not tell which kind of node this is.
  const std::size_t input = is_required ? 2 : 0;  // the one flag, written only when set
  const std::size_t window_body = window ? window_body_size(*window) : 0;
  const std::size_t rate_limiting = window ? small_field_size(small_field_size(window_body)) : 0;
  const std::size_t node = text_field(id) + small_field_size(input) + rate_limiting;
  const std::size_t element = text_field(id) + small_field_size(node);
  // `node` and `element` already hold the id's length, so the id can be moved here; the writes use
  // `name` instead.
  state.write_element_with(std::move(id), [&](dr::DataRoomWriter& out, std::string_view name) {
    out.append_in_place(element, [&](proto::Writer& w) {
      put_text(w, 1, name);  // ConfigurationElement.id
      open(w, 2, node);      // ConfigurationElement.computeNode
      put_text(w, 1, name);  // ComputeNode.nodeName
      // The only place where a leaf and a parameter differ in their bytes: callers pass 2 or 4 as
      // the field number.
      open(w, kind, input);  // ComputeNode.leaf or .parameter
      if (is_required) {
        w.key(1, proto::WireType::Varint);
        w.varint(1);
      }
      if (window) put_window(w, *window, window_body);
    });
  });
}

}  // namespace

// Has no value path, so callers must check `state.writer` first, as add_report_node does. Memory
// stays standard, logs are kept and no rate limit is set. `command` has to read below
// /input/upstream, where the single mount appears.
void write_upstream_copy_node(CompilerState& state, std::string id,
                              std::span<const std::string_view> command,
                              std::string_view upstream) {
  const std::array<MountView, 1> mounts{MountView{.path = "upstream", .dependency = upstream}};
  write_container_node(state, std::move(id), command, mounts, std::span<const std::string>{},
                       true, true, std::nullopt);
}

// Reached on the thirteenth push_back, before anything is stored past the array. It throws
// std::logic_error, not CompileError, because the number of mounts is set by the builder's code.
void MountViews::full() {
  throw std::logic_error("a container mounts more nodes than room is kept for");
}

// Without a writer, the views are copied into an owning ContainerNode and passed to the other
// overload, which then takes its value path. A new field in ContainerParts must be handed on in
// both branches.
void add_container_node(CompilerState& state, const ContainerParts& node) {
  if (state.writer != nullptr) {
    const std::array<std::string_view, 2> command{"python3", node.script_path};
    write_container_node(state, std::string(node.name), command, node.mounts,
                         node.extra_dependencies, node.enable_logs, node.standard_memory,
                         node.rate_limiting);
    return;
  }
  std::vector<MountPoint> mounts;
  mounts.reserve(node.mounts.size());
  for (const MountView& mount : node.mounts) {
    mounts.push_back(
        MountPoint{.path = std::string(mount.path), .dependency = std::string(mount.dependency)});
  }
  add_container_node(state, ContainerNode{.mount_points = std::move(mounts),
                                          .extra_dependencies = {node.extra_dependencies.begin(),
                                                                 node.extra_dependencies.end()},
                                          .name = std::string(node.name),
                                          .script_path = std::string(node.script_path),
                                          .rate_limiting = node.rate_limiting,
                                          .standard_memory = node.standard_memory,
                                          .enable_logs = node.enable_logs});
}

void add_container_node(CompilerState& state, ContainerNode node) {
  if (state.writer != nullptr) {
    // `command` views `node.script_path`, which stays untouched during the call; only `node.name`
    // is moved out of the node.
    const std::array<std::string_view, 2> command{"python3", node.script_path};
    write_container_node(state, std::move(node.name), command, node.mount_points,
                         node.extra_dependencies, node.enable_logs, node.standard_memory,
                         node.rate_limiting);
    return;
  }
  std::vector<std::string> dependencies;
  dependencies.reserve(node.mount_points.size() + node.extra_dependencies.size());
  // Copies the ids, as the mounts still need theirs; this has to happen before `mount_points` is
  // moved into the image below. The extras have no further use and are moved.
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
  // Both settings are assigned only for large containers, so a standard container encodes neither,
  // just as the writer path skips fields 6 and 7.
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
  // Passes on the driver enclave's protocol and attestation id, not the Python ones, to match
  // Enclave::Driver in the value path.
  state.write_element_with(std::move(id), [&](proto::data_room::DataRoomWriter& out,
                                              std::string_view kept) {
    elements::write_static_text_node(out, kept, content, state.driver_worker_protocol,
                                     state.driver_attestation_id);
  });
}

}  // namespace

// Static text runs in the driver enclave, has no dependencies and is output Raw, unlike the Zip
// output of containers.
void add_static_text_node(CompilerState& state, std::string id, std::string_view content) {
  if (state.writer != nullptr) {
    write_static_text_node(state, std::move(id), content);
    return;
  }
  // Scripts and packages are encoded straight from the caller's text.
  state.add_branch_node(std::move(id), container::encode_static_content(content), {},
                        dr::ComputeNodeFormat::Raw, Enclave::Driver);
}

// Adds two elements, the script node and then the container that mounts it as ingest.py. The
// container only holds views of the local strings, which therefore have to live until
// add_container_node returns.
void add_ingestion_node(CompilerState& state, std::string_view name, std::string_view script,
                        std::string_view dataset, bool validated, ContainerSettings settings) {
  const std::string script_node = std::string(name) + "_script";
  add_static_text_node(state, script_node, script);

  // A validated dataset is read from its validation node's output, under the
  // same path as the raw leaf would be, and waits for its check.
  std::string validation;
  // For the dataset "matching", validation gives "matching_validation" and
  // "matching_validation_check". Both strings must be complete before views of them are taken
  // below, as a later append could move their text.
  std::string check;
  if (validated) {
    validation.append(dataset).append("_validation");
    check.append(validation).append("_check");
  }
  // The path stays the dataset's own name in both cases, so the script reads the same file place
  // whether or not validation is on; only the node behind it changes.
  const MountViews mounts{
      MountView{.path = "ingest.py", .dependency = script_node},
      MountView{.path = dataset, .dependency = validated ? std::string_view(validation) : dataset},
      kPackageMount, kConfigurationMount};
  // `check` is empty for an unvalidated dataset. `first(validated)` turns the bool into a count of
  // 0 or 1, which keeps that empty id from becoming a dependency.
  const std::array<std::string_view, 1> extra{check};
  add_container_node(state, ContainerParts{.name = name,
                                           .script_path = "/input/ingest.py",
                                           .mounts = mounts.view(),
                                           .extra_dependencies = std::span(extra).first(validated),
                                           .standard_memory = settings.standard_memory,
                                           .enable_logs = settings.enable_logs});
}

// Mounts the outputs of "ingest_audiences" and "matching" under fixed ids, so the script finds
// them at /input/ingest_audiences and /input/matching. The views name literals and need no owner.
void add_ingest_matching_node(CompilerState& state, std::string_view script,
                              ContainerSettings settings) {
  add_static_text_node(state, "ingest_matching_script", script);
  const MountViews mounts{
      MountView{.path = "ingest.py", .dependency = "ingest_matching_script"},
      node_mount("ingest_audiences"), node_mount("matching"), kPackageMount,
      kConfigurationMount};
  add_container_node(state, ContainerParts{.name = "ingest_matching",
                                           .script_path = "/input/ingest.py",
                                           .mounts = mounts.view(),
                                           .standard_memory = settings.standard_memory,
                                           .enable_logs = settings.enable_logs});
}

// The output holds report.json alone, so access to this node does not bring the rest of the
// ingestion's output with it.
void add_report_node(CompilerState& state) {
  if (state.writer != nullptr) {
    constexpr std::array<std::string_view, 3> command{"cp", "/input/upstream/report.json",
                                                      "/output/report.json"};
    write_upstream_copy_node(state, "ingest_audiences_report", command, "ingest_audiences");
    return;
  }
  // Built by hand because add_container_node puts "python3" in front of its script, while this
  // node runs cp. Command, mount and log flags must stay equal to those of the writer branch
  // above.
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

// Without a window no rate limit is set at all, which differs from a window holding zeros.
void add_dataset_leaf(CompilerState& state, std::string id, bool is_required,
                      std::optional<dr::WindowRateLimitingConfig> window) {
  if (state.writer != nullptr) {
    write_input_node(state, std::move(id), 2, is_required, window);
    return;
  }
  std::optional<dr::RateLimitingConfig> rate_limiting;
  if (window) rate_limiting = dr::RateLimitingConfig{.method = *window};
  state.elements.push_back(dr::ConfigurationElement{
      .id = id,
      .element = dr::ComputeNode{.node_name = id,
                                 .rate_limiting = std::move(rate_limiting),
                                 .node = dr::ComputeNodeLeaf{.is_required = is_required}}});
}

void add_parameter_node(CompilerState& state, std::string id) {
  if (state.writer != nullptr) {
    write_input_node(state, std::move(id), 4, true, std::nullopt);
    return;
  }
  // Copied first because the initializers below run in order and `.id` moves the string before
  // `.node_name` is set.
  std::string node_name = id;
  state.elements.push_back(dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{.node_name = std::move(node_name),
                                 .node = dr::ComputeNodeParameter{.is_required = true}}});
}

// Decodes the base64 text, then the protobuf message, and appends the element last, so a failed
// decode leaves the element list as it was.
void add_attestation_specification(CompilerState& state,
                                   const EnclaveSpecificationV0& specification,
                                   const std::string& element_id) {
  const auto bytes = decode_attestation_bytes_for_media(specification.attestation_proto_base64);
  proto::attestation::AttestationSpecification attestation;
  // Only the protobuf decoding is wrapped: its DecodeError becomes a CompileError with the same
  // text, the error type that callers of the compilers expect.
  try {
    attestation = proto::attestation::decode_attestation_specification(bytes);
  } catch (const proto::DecodeError& e) {
    throw CompileError(e.display());
  }
  state.elements.push_back(
      dr::ConfigurationElement{.id = element_id, .element = std::move(attestation)});
}

// The PEM text is stored byte for byte, armor lines included, under a fixed element id.
void add_authentication_method(CompilerState& state, std::string_view root_certificate_pem) {
  state.elements.push_back(dr::ConfigurationElement{
      .id = "authentication_method",
      .element = dr::AuthenticationMethod{
          .vx_pki = dr::PkiPolicy{.root_certificate_pem = proto::Bytes(
                                      root_certificate_pem.begin(), root_certificate_pem.end())}}});
}

}  // namespace tzr::media
