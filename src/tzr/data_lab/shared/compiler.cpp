/*
 * Compiles one lab record into a data room: an optional script package, the two attestations, a
 * leaf and validation pipeline per dataset, the statistics script with its configuration and
 * container, and the authentication method. The publisher's permission element comes last, because
 * the grants are collected while the nodes are added. Compiler serves two outputs with the same
 * steps: compile_compute keeps the elements as values, while compile_compute_encoded sets a writer
 * and sends them out as they are finished. A change to the order of the steps therefore changes
 * both rooms.
 */
#include "tzr/data_lab/shared/compiler.hpp"

#include <optional>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/core/error.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/script_configs.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/static_content.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"

namespace tzr::data_lab::shared {
namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;
namespace P = media::permission;

// These ids are also used as dependencies, mount sources and permission targets, so a node and all
// its users must take the id from here.
constexpr std::string_view STATISTICS_NODE_ID = "publisher_data_statistics";
constexpr std::string_view STATISTICS_SCRIPT_NODE_ID = "publisher_data_statistics_script";
constexpr std::string_view CONFIG_NODE_ID = "data_lab_config";
constexpr std::string_view PACKAGE_NODE_ID = "vx_media_dcr";
constexpr std::string_view AUTHENTICATION_METHOD_ID = "authentication_method";
constexpr std::string_view PUBLISHER_PERMISSION_PREFIX = "permission_publisher_";

// "datalab_config.json" naming the present datasets only (labs before v3).
struct PresentDatasetsConfig {
  // The users dataset is not optional, since each lab has one.
  media::DataLabDatasetConfigV0 dataset_users;
  std::optional<media::DataLabDatasetConfigV0> dataset_segments{};
  std::optional<media::DataLabDatasetConfigV0> dataset_demographics{};
  std::optional<media::DataLabDatasetConfigV0> dataset_embeddings{};

  static constexpr auto json_schema() {
    using S = PresentDatasetsConfig;
    // skip_if_none leaves the key of an absent dataset out of the text instead of writing null.
    return json::record(
        "DataLabConfigV0", json::field("dataset_users", &S::dataset_users),
        json::field("dataset_segments", &S::dataset_segments).skip_if_none(),
        json::field("dataset_demographics", &S::dataset_demographics).skip_if_none(),
        json::field("dataset_embeddings", &S::dataset_embeddings).skip_if_none());
  }
};

// The values serve as indexes into the name tables of dataset_id and the array in lab_config. A
// new kind needs an entry in each of them, at the same position.
enum class Kind { Users, Segments, Demographics, Embeddings };

struct Dataset {
  Kind kind;
  std::string id;  // the leaf, and the prefix of its pipeline's nodes
  validation_config::v0::ValidationConfig config;
  bool should_drop_invalid_rows = false;
};

// Segments has index 1, so it gives "dataset_segments" with prefixed names and "segments" with
// plain ones.
std::string dataset_id(DatasetNames names, Kind kind) {
  static constexpr std::string_view prefixed[] = {"dataset_users", "dataset_segments",
                                                  "dataset_demographics", "dataset_embeddings"};
  static constexpr std::string_view plain[] = {"matching", "segments", "demographics",
                                               "embeddings"};
  const auto index = static_cast<std::size_t>(kind);
  return std::string(names == DatasetNames::Prefixed ? prefixed[index] : plain[index]);
}

// new_data_lab puts dataset flags under `optional`, but a stored lab that has one under `required`
// is taken to provide the dataset as well.
bool provides_dataset(const feature::Requirements& provides, std::string_view name) {
  const feature::RequirementFlag flag{
      std::string(name),
      feature::KnownOrUnknownRequirementFlagValue::known(feature::RequirementFlagValue::dataset())};
  return provides.contains_optional(flag) || provides.contains_required(flag);
}

// The matching dataset of v0: a user id and a matching id each at most once.
validation_config::v0::ValidationConfig unique_per_column(
    validation_config::v0::ValidationConfig config) {
  // Needs a configuration that already has a uniqueness rule, of which only the keys are replaced.
  // Two keys of one column each are stricter than one key over both: the rows (a, 1) and (a, 2)
  // differ as pairs but clash on column 0.
  auto& table = std::get<0>(config.value).table;
  table->uniqueness->unique_keys = {{.columns = {0}}, {.columns = {1}}};
  return config;
}

// The try covers the protobuf decoding alone and turns its error into a CompileError. What
// decode_attestation_bytes_for_media throws passes through unchanged.
dr::ConfigurationElement attestation_element(const EnclaveSpecification& specification,
                                             std::string id) {
  const auto bytes = decode_attestation_bytes_for_media(specification.attestation_proto_base64);
  try {
    return dr::ConfigurationElement{
        .id = std::move(id),
        .element = proto::attestation::decode_attestation_specification(bytes)};
  } catch (const proto::DecodeError& e) {
    throw CompileError(e.display());
  }
}

// Turns a JSON writing error into a CompileError, the type that add_common_nodes promises its
// callers.
template <class Config>
std::string config_json(const Config& config) {
  try {
    return media::script_config_json(config);
  } catch (const json::Error& e) {
    throw CompileError(e.display());
  }
}

// The state of one compilation: what the room has so far and what the
// publisher will be granted. It refers to the record, the features and the
// provided flags, which outlive it.
//
// A compile that writes the room as it is built sets `writer`: the elements
// are then handed to it as soon as each node is complete (`write_out`),
// keeping only their ids in `elements` so that the validation pipelines
// still find their shared nodes; static texts go from the caller's text
// straight into the room; and each grant is encoded once into
// `encoded_permissions` instead of kept as a value.
class Compiler {
 public:
  // The attestation ids are fixed here, before any element exists, so that nodes can refer to them
  // ahead of the attestation elements themselves.
  Compiler(const RecordView& compute, const FeatureSet& features,
           const feature::Requirements& provides, const Profile& profile)
      : driver_attestation_id("attestation_specification-" +
                              compute.driver_enclave_specification.id),
        python_attestation_id("attestation_specification-" +
                              compute.python_enclave_specification.id),
        compute_(compute),
        features_(features),
        provides_(provides),
        profile_(profile),
        driver_protocol_(compute.driver_enclave_specification.worker_protocol),
        python_protocol_(compute.python_enclave_specification.worker_protocol) {}

  std::string driver_attestation_id;
  std::string python_attestation_id;
  std::vector<dr::Permission> permissions;
  elements::Elements elements;
  dr::DataRoomWriter* writer = nullptr;
  // Filled only when a writer is set; without one the grants go to `permissions` and this stays
  // empty.
  proto::Bytes encoded_permissions;

  void add_permissions(std::vector<dr::Permission> granted) {
    // Without a writer the grants are kept as values, in the order in which they were added.
    if (writer == nullptr) {
      for (auto& permission : granted) permissions.push_back(std::move(permission));
      return;
    }
    constexpr std::uint32_t kPermissionsTag = 2;  // UserPermission.permissions
    for (const dr::Permission& permission : granted) {
      // A new table for each grant: body_size is given it first and write_body gets the same one,
      // so the two calls must see the same unchanged permission.
      proto::detail::SizeTable table;
      const std::size_t size = proto::detail::body_size(permission, table);
      const std::size_t at = encoded_permissions.size();
      // Makes room for key, length and body in one step. A body of 10 bytes takes 1 + 1 + 10 = 12
      // bytes, since field 2 has a one-byte key and lengths below 128 take one byte.
      encoded_permissions.resize(at + proto::key_size(kPermissionsTag) +
                                 proto::varint_size(size) + size);
      // The pointer is taken after the resize, which may have moved the buffer.
      proto::Writer w{encoded_permissions.data() + at};
      w.key(kPermissionsTag, proto::WireType::LengthDelimited);
      w.varint(size);
      proto::detail::write_body(permission, w, table);
    }
  }

  // Hands the elements added since the last call to the writer, if any,
  // and drops their contents.
  void write_out() {
    if (writer == nullptr) return;
    // `written_` lasts between calls, so an element is handed over once, even though its emptied
    // entry stays in the list.
    for (; written_ < elements.size(); ++written_) {
      writer->append(elements[written_]);
      elements[written_].element = {};
    }
  }

  // A driver node publishing `content` unchanged.
  void add_static_node(std::string id, std::string_view content) {
    if (writer != nullptr) {
      // Elements still waiting must go out first, or this node would overtake them and the order
      // would differ from the room built without a writer.
      write_out();
      elements::write_static_text_node(*writer, id, content, driver_protocol_,
                                       driver_attestation_id);
      // Only the id is kept, because the node itself has already been written.
      elements.push_back(dr::ConfigurationElement{.id = std::move(id)});
      // Counts the id-only entry as written; otherwise the next write_out would append it as an
      // empty element.
      written_ = elements.size();
      return;
    }
    // Copied before `id` is moved from below; the node's name is the same as its id.
    std::string node_name = id;
    elements.push_back(dr::ConfigurationElement{
        .id = std::move(id),
        .element = dr::ComputeNode{
            .node_name = std::move(node_name),
            .node = dr::ComputeNodeBranch{
                .config = container::encode_static_content(content),
                .dependencies = {},
                .output_format = dr::ComputeNodeFormat::Raw,
                .protocol = dr::ComputeNodeProtocol{.version = driver_protocol_},
                .attestation_specification_id = driver_attestation_id}}});
  }

  // Everything but the script package and the publisher's permission
  // element. Throws CompileError; what was added before stays.
  void add_common_nodes();

 private:
  std::vector<Dataset> datasets() const;
  void add_dataset(const Dataset& dataset, bool force_spark);
  std::string lab_config(const std::vector<Dataset>& datasets) const;
  void add_statistics_container(const std::vector<Dataset>& datasets);

  // Held by reference, so a Compiler must not outlive the arguments it was built from.
  const RecordView& compute_;
  const FeatureSet& features_;
  const feature::Requirements& provides_;
  const Profile& profile_;
  std::uint32_t driver_protocol_;
  std::uint32_t python_protocol_;
  std::size_t written_ = 0;  // elements already handed to the writer
};

// The datasets the lab provides, in their fixed order, each with its
// validation rules.
std::vector<Dataset> Compiler::datasets() const {
  // Generations that cannot drop rows ignore the flag.
  const bool drop_rows = features_.contains(media::kDropInvalidRows);
  const auto id = [&](Kind kind) { return dataset_id(profile_.dataset_names, kind); };
  // The users dataset has no condition, so the list is never empty and always starts with it.
  // lab_config relies on this.
  auto users = media::matching_validation_config(compute_.matching_id_format,
                                                 compute_.matching_id_hashing_algorithm);
  // Set for v0 labs alone among the profiles.
  if (profile_.users_unique_per_column) users = unique_per_column(std::move(users));
  std::vector<Dataset> out;
  out.push_back({Kind::Users, id(Kind::Users), std::move(users), drop_rows});
  // With segments_always, as in v0 and v1, the provided flags are not asked.
  if (profile_.segments_always || provides_dataset(provides_, "SEGMENTS_DATA")) {
    out.push_back(
        {Kind::Segments, id(Kind::Segments), media::segments_validation_config(), drop_rows});
  }
  if (provides_dataset(provides_, "DEMOGRAPHICS_DATA")) {
    out.push_back({Kind::Demographics, id(Kind::Demographics),
                   media::demographics_validation_config(), drop_rows});
  }
  if (provides_dataset(provides_, "EMBEDDINGS_DATA")) {
    // Dropping rows would lose whole users' embeddings silently.
    out.push_back({Kind::Embeddings, id(Kind::Embeddings),
                   media::embeddings_validation_config(compute_.num_embeddings), false});
  }
  return out;
}

// Adds the leaf the publisher uploads to, then the validation nodes for it, then the grants on
// both. The leaf comes first, so it stands before its pipeline in the room.
void Compiler::add_dataset(const Dataset& dataset, bool force_spark) {
  const std::string& n = dataset.id;
  elements.push_back(dr::ConfigurationElement{
      .id = n,
      .element =
          dr::ComputeNode{.node_name = n, .node = dr::ComputeNodeLeaf{.is_required = true}}});
  // The pipeline gets the whole element list, not just this dataset's part, so it can find nodes
  // that an earlier dataset has already added. The dataset's id is both the name of the data node
  // and the prefix of the new ones.
  profile_.add_nodes_for_validation(
      elements, validation::shared::ValidationRequest{
                    .prefix = n,
                    .data_node_id = n,
                    .config = dataset.config,
                    .static_content_specification_id = driver_attestation_id,
                    .static_content_protocol = driver_protocol_,
                    .python_specification_id = python_attestation_id,
                    .python_protocol = python_protocol_,
                    .should_write_parquet = true,
                    .force_spark_validation = force_spark,
                    .should_drop_invalid_rows = dataset.should_drop_invalid_rows});
  add_permissions({P::leaf_crud(n), P::execute_compute(n)});
  if (profile_.environment_report_id != nullptr) {
    // For v7 the id comes from that validation generation's own function, which is given the
    // dataset's name. From v8 on the name is ignored, so all datasets get the same id here.
    const std::string environment_report = profile_.environment_report_id(n);
    add_permissions(
        {P::execute_compute(environment_report), P::retrieve_compute_result(environment_report)});
  }
  // For "matching" these give "matching_validation_check" and "matching_validation_report". The
  // validated data itself, "matching_validation", gets no grant here.
  std::vector<std::string_view> readable = {"_validation_check", "_validation_report"};
  // The log is granted only where the profile says that the pipeline has such a node, which is
  // from v3 on.
  if (profile_.validation_log) readable.push_back("_validation_log");
  for (const std::string_view suffix : readable) {
    const std::string node = n + std::string(suffix);
    add_permissions({P::execute_compute(node), P::retrieve_compute_result(node)});
  }
}

std::string Compiler::lab_config(const std::vector<Dataset>& datasets) const {
  // The path must agree with the mounts made in add_statistics_container, where each dataset
  // appears under its id. A v7 lab gets "/input/matching/dataset.parquet", a v0 lab just the
  // folder "/input/dataset_users".
  const auto path_of = [&](const Dataset& dataset) {
    std::string path = "/input/" + dataset.id;
    if (profile_.config_file == LabConfigFile::ParquetFiles) path += "/dataset.parquet";
    return media::DataLabDatasetConfigV0{.path = std::move(path)};
  };
  // One slot per Kind; a dataset the lab lacks leaves its slot empty.
  std::optional<media::DataLabDatasetConfigV0> by_kind[4];
  for (const Dataset& dataset : datasets) {
    by_kind[static_cast<std::size_t>(dataset.kind)] = path_of(dataset);
  }
  // The names bind to the slots by position, so they must be in the order of Kind.
  auto& [users, segments, demographics, embeddings] = by_kind;
  if (profile_.config_file == LabConfigFile::ParquetFiles) {
    // `*users` needs a filled slot, which holds because datasets() always adds the users.
    return config_json(media::DataLabConfigV1{.dataset_users = std::move(*users),
                                              .dataset_segments = std::move(segments),
                                              .dataset_demographics = std::move(demographics),
                                              .dataset_embeddings = std::move(embeddings)});
  }
  return config_json(PresentDatasetsConfig{.dataset_users = std::move(*users),
                                           .dataset_segments = std::move(segments),
                                           .dataset_demographics = std::move(demographics),
                                           .dataset_embeddings = std::move(embeddings)});
}

void Compiler::add_statistics_container(const std::vector<Dataset>& datasets) {
  // Mount paths are relative to "/input": the script mounted here is the one the command below
  // starts as "/input/publisher_data_statistics.py".
  std::vector<container::MountPoint> mounts{
      {.path = "publisher_data_statistics.py",
       .dependency = std::string(STATISTICS_SCRIPT_NODE_ID)},
      {.path = "datalab_config.json", .dependency = std::string(CONFIG_NODE_ID)}};
  std::vector<std::string> dependencies{std::string(CONFIG_NODE_ID),
                                        std::string(STATISTICS_SCRIPT_NODE_ID)};
  if (profile_.package) {
    mounts.push_back({.path = "vx_media_dcr.tar.gz", .dependency = std::string(PACKAGE_NODE_ID)});
    dependencies.emplace_back(PACKAGE_NODE_ID);
  }
  for (const Dataset& dataset : datasets) {
    // The script sees the output of the validation node, not the uploaded leaf, under the plain
    // dataset id.
    mounts.push_back({.path = dataset.id, .dependency = dataset.id + "_validation"});
    dependencies.push_back(dataset.id + "_validation");
  }
  // The check nodes are dependencies without a mount, so the container depends on them although
  // the script gets no file from them. With matching and segments the list ends in both
  // "_validation" nodes, followed by both "_validation_check" nodes.
  for (const Dataset& dataset : datasets) dependencies.push_back(dataset.id + "_validation_check");
  const container::ContainerWorkerConfiguration statistics{
      .static_image =
          container::StaticImage{.command = {"python3", "/input/publisher_data_statistics.py"},
                                 .mount_points = std::move(mounts),
                                 .output_path = "/output",
                                 .enable_logs_on_error = true,
                                 .enable_logs_on_success = true}};
  // Runs in the python enclave, unlike the static nodes, which belong to the driver. The result is
  // a zip of what the script leaves in the output path.
  elements.push_back(dr::ConfigurationElement{
      .id = std::string(STATISTICS_NODE_ID),
      .element = dr::ComputeNode{
          .node_name = std::string(STATISTICS_NODE_ID),
          .node = dr::ComputeNodeBranch{
              .config = container::encode_container_worker_configuration(statistics),
              .dependencies = std::move(dependencies),
              .output_format = dr::ComputeNodeFormat::Zip,
              .protocol = dr::ComputeNodeProtocol{.version = python_protocol_},
              .attestation_specification_id = python_attestation_id}}});
}

void Compiler::add_common_nodes() {
  // Generations before v5 of the pipeline ignore the flag.
  const bool force_spark = features_.contains(media::kForceSparkValidation);

  // The python enclave is only decoded once the driver's has been.
  elements.push_back(
      attestation_element(compute_.driver_enclave_specification, driver_attestation_id));
  elements.push_back(
      attestation_element(compute_.python_enclave_specification, python_attestation_id));
  write_out();

  // Worked out once and used for the pipelines, the configuration and the container, so that the
  // three always name the same datasets.
  const std::vector<Dataset> present = datasets();
  for (const Dataset& dataset : present) {
    add_dataset(dataset, force_spark);
    // Handing over after each dataset means that, with a writer, the contents of one pipeline at a
    // time are held in memory.
    write_out();
  }

  add_static_node(std::string(STATISTICS_SCRIPT_NODE_ID),
                  assets::get(profile_.statistics_script));
  // Published as a node of its own, which the statistics container mounts as
  // "datalab_config.json".
  add_static_node(std::string(CONFIG_NODE_ID), lab_config(present));
  add_statistics_container(present);
  // The container was added straight to the list, so it has to be handed over here;
  // add_static_node does that for its own nodes.
  write_out();

  // Grants on the room as a whole are added here once, after those of the datasets.
  add_permissions({P::execute_compute(std::string(STATISTICS_NODE_ID)),
                   P::retrieve_compute_result(std::string(STATISTICS_NODE_ID)),
                   dr::Permission{dr::UpdateDataRoomStatusPermission{}},
                   dr::Permission{dr::RetrieveDataRoomPermission{}},
                   dr::Permission{dr::RetrieveAuditLogPermission{}}});

  const auto& pem = compute_.authentication_root_certificate_pem;
  // The certificate text is taken byte for byte, without being parsed. The publisher's permission
  // names this element by its id as the way to authenticate.
  elements.push_back(dr::ConfigurationElement{
      .id = std::string(AUTHENTICATION_METHOD_ID),
      .element = dr::AuthenticationMethod{
          .vx_pki = dr::PkiPolicy{.root_certificate_pem = proto::Bytes(pem.begin(), pem.end())}}});
  // Leaves nothing waiting, so a caller with a writer can go straight on to the permission
  // element.
  write_out();
}

// Holds everything but the elements. The lab's name also serves as the room's description.
dr::DataRoom room_head(const RecordView& compute) {
  return dr::DataRoom{.id = compute.id,
                      .name = compute.name,
                      .description = compute.name,
                      .governance_protocol = dr::GovernanceProtocol{dr::StaticDataRoomPolicy{}}};
}

// The nodes of the room, in order; the publisher's element is left to the caller.
void add_nodes(Compiler& compiler, const Profile& profile) {
  // The package node stands before the attestation elements. It can still name the driver's
  // attestation, because that id is known from the constructor on.
  if (profile.package) {
    compiler.add_static_node(std::string(PACKAGE_NODE_ID), assets::get(*profile.package));
  }
  compiler.add_common_nodes();
}

}  // namespace

// Takes a dataset name only to fit the profile's function pointer, and ignores it: datasets share
// one report.
std::string room_environment_report_id(std::string_view) {
  return validation::shared::get_validation_env_report_id();
}

dr::DataRoom compile_compute(const RecordView& compute, const FeatureSet& features,
                             const feature::Requirements& provides, const Profile& profile) {
  Compiler compiler(compute, features, provides, profile);
  add_nodes(compiler, profile);
  // Must follow add_nodes, which collects the grants that are moved into this element.
  compiler.elements.push_back(dr::ConfigurationElement{
      .id = std::string(PUBLISHER_PERMISSION_PREFIX) + compute.publisher_email,
      .element =
          dr::UserPermission{.email = compute.publisher_email,
                             .permissions = std::move(compiler.permissions),
                             .authentication_method_id = std::string(AUTHENTICATION_METHOD_ID)}});
  dr::DataRoom room = room_head(compute);
  // The elements are moved out, so the compiler is of no further use after this.
  room.initial_configuration = dr::DataRoomConfiguration{.elements = std::move(compiler.elements)};
  return room;
}

proto::EncodedBytes compile_compute_encoded(const RecordView& compute, const FeatureSet& features,
                                            const feature::Requirements& provides,
                                            const Profile& profile) {
  return media::write_room(room_head(compute), [&](dr::DataRoomWriter& writer) {
    Compiler compiler(compute, features, provides, profile);
    // Has to be set before add_nodes. Otherwise nodes and grants would pile up as values in the
    // compiler and never reach the room.
    compiler.writer = &writer;
    add_nodes(compiler, profile);
    // The same element as at the end of compile_compute, with the prefix and the email making up
    // its id, but built from grants that are already encoded.
    elements::write_user_permission(writer, PUBLISHER_PERMISSION_PREFIX, compute.publisher_email,
                                    compute.publisher_email, compiler.encoded_permissions,
                                    AUTHENTICATION_METHOD_ID);
  });
}

}  // namespace tzr::data_lab::shared
