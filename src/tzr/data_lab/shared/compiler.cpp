#include "tzr/data_lab/shared/compiler.hpp"

#include <optional>
#include <utility>

#include "tzr/assets/assets.hpp"
#include "tzr/core/error.hpp"
#include "tzr/data_lab/records.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/media/script_configs.hpp"
#include "tzr/media/validation_configs.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/static_content.hpp"
#include "tzr/validation/shared/package_pipeline.hpp"

namespace tzr::data_lab::shared {
namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;
namespace P = media::permission;

constexpr std::string_view STATISTICS_NODE_ID = "publisher_data_statistics";
constexpr std::string_view STATISTICS_SCRIPT_NODE_ID = "publisher_data_statistics_script";
constexpr std::string_view CONFIG_NODE_ID = "data_lab_config";
constexpr std::string_view PACKAGE_NODE_ID = "vx_media_dcr";
constexpr std::string_view AUTHENTICATION_METHOD_ID = "authentication_method";

struct Dataset {
  std::string id;  // the leaf, and the prefix of its pipeline's nodes
  validation_config::v0::ValidationConfig config;
  bool should_drop_invalid_rows = false;
};

bool provides_dataset(const feature::Requirements& provides, std::string_view name) {
  const feature::RequirementFlag flag{
      std::string(name),
      feature::KnownOrUnknownRequirementFlagValue::known(feature::RequirementFlagValue::dataset())};
  return provides.contains_optional(flag) || provides.contains_required(flag);
}

std::string path_of(std::string_view dataset) {
  return "/input/" + std::string(dataset) + "/dataset.parquet";
}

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

}  // namespace

std::string room_environment_report_id(std::string_view) {
  return validation::shared::get_validation_env_report_id();
}

template <class Compute>
DatLabComputeCompiler<Compute>::DatLabComputeCompiler(const Compute& compute_record,
                                                      FeatureSet feature_set,
                                                      const feature::Requirements& provided)
    : driver_attestation_id("attestation_specification-" +
                            compute_record.driver_enclave_specification.id),
      python_attestation_id("attestation_specification-" +
                            compute_record.python_enclave_specification.id),
      compute(&compute_record),
      features(std::move(feature_set)),
      provides(&provided),
      driver_protocol(compute_record.driver_enclave_specification.worker_protocol),
      python_protocol(compute_record.python_enclave_specification.worker_protocol) {}

template <class Compute>
void DatLabComputeCompiler<Compute>::add_permissions(std::vector<dr::Permission> granted) {
  for (auto& permission : granted) permissions.push_back(std::move(permission));
}

template <class Compute>
void DatLabComputeCompiler<Compute>::add_static_node(std::string id, std::string_view content) {
  std::string node_name = id;
  elements.push_back(dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{
          .node_name = std::move(node_name),
          .node = dr::ComputeNodeBranch{
              .config = container::encode_static_content(content),
              .dependencies = {},
              .output_format = dr::ComputeNodeFormat::Raw,
              .protocol = dr::ComputeNodeProtocol{.version = driver_protocol},
              .attestation_specification_id = driver_attestation_id}}});
}

template <class Compute>
void DatLabComputeCompiler<Compute>::add_common_nodes(const Profile& profile) {
  const bool force_spark = features.contains("FORCE_SPARK_VALIDATION");
  const bool drop_rows = features.contains("DROP_INVALID_ROWS");

  // The python enclave is only decoded once the driver's has been.
  elements.push_back(
      attestation_element(compute->driver_enclave_specification, driver_attestation_id));
  elements.push_back(
      attestation_element(compute->python_enclave_specification, python_attestation_id));

  std::vector<Dataset> datasets;
  datasets.push_back({"matching",
                      media::matching_validation_config(compute->matching_id_format,
                                                        compute->matching_id_hashing_algorithm),
                      drop_rows});
  if (provides_dataset(*provides, "SEGMENTS_DATA")) {
    datasets.push_back({"segments", media::segments_validation_config(), drop_rows});
  }
  if (provides_dataset(*provides, "DEMOGRAPHICS_DATA")) {
    datasets.push_back({"demographics", media::demographics_validation_config(), drop_rows});
  }
  if (provides_dataset(*provides, "EMBEDDINGS_DATA")) {
    // Dropping rows would lose whole users' embeddings silently.
    datasets.push_back(
        {"embeddings", media::embeddings_validation_config(compute->num_embeddings), false});
  }

  for (const Dataset& dataset : datasets) {
    const std::string& n = dataset.id;
    elements.push_back(dr::ConfigurationElement{
        .id = n,
        .element =
            dr::ComputeNode{.node_name = n, .node = dr::ComputeNodeLeaf{.is_required = true}}});
    profile.add_nodes_for_validation(
        elements, validation::shared::ValidationRequest{
                      .prefix = n,
                      .data_node_id = n,
                      .config = dataset.config,
                      .static_content_specification_id = driver_attestation_id,
                      .static_content_protocol = driver_protocol,
                      .python_specification_id = python_attestation_id,
                      .python_protocol = python_protocol,
                      .should_write_parquet = true,
                      .force_spark_validation = force_spark,
                      .should_drop_invalid_rows = dataset.should_drop_invalid_rows});
    const std::string environment_report = profile.environment_report_id(n);
    add_permissions({P::leaf_crud(n), P::execute_compute(n), P::execute_compute(environment_report),
                     P::retrieve_compute_result(environment_report),
                     P::execute_compute(n + "_validation_check"),
                     P::retrieve_compute_result(n + "_validation_check"),
                     P::execute_compute(n + "_validation_report"),
                     P::retrieve_compute_result(n + "_validation_report"),
                     P::execute_compute(n + "_validation_log"),
                     P::retrieve_compute_result(n + "_validation_log")});
  }

  add_static_node(std::string(STATISTICS_SCRIPT_NODE_ID),
                  assets::get("data_lab/publisher_data_statistics.py"));

  const auto dataset_config =
      [&](std::string_view flag,
          std::string_view dataset) -> std::optional<media::DataLabDatasetConfigV0> {
    if (!provides_dataset(*provides, flag)) return std::nullopt;
    return media::DataLabDatasetConfigV0{.path = path_of(dataset)};
  };
  media::DataLabConfigV1 lab_config{.dataset_users = {.path = path_of("matching")}};
  lab_config.dataset_demographics = dataset_config("DEMOGRAPHICS_DATA", "demographics");
  lab_config.dataset_embeddings = dataset_config("EMBEDDINGS_DATA", "embeddings");
  lab_config.dataset_segments = dataset_config("SEGMENTS_DATA", "segments");
  std::string lab_config_json;
  try {
    lab_config_json = media::script_config_json(lab_config);
  } catch (const json::Error& e) {
    throw CompileError(e.display());
  }
  add_static_node(std::string(CONFIG_NODE_ID), lab_config_json);

  std::vector<container::MountPoint> mounts{
      {.path = "publisher_data_statistics.py",
       .dependency = std::string(STATISTICS_SCRIPT_NODE_ID)},
      {.path = "datalab_config.json", .dependency = std::string(CONFIG_NODE_ID)},
      {.path = "vx_media_dcr.tar.gz", .dependency = std::string(PACKAGE_NODE_ID)}};
  std::vector<std::string> dependencies{std::string(CONFIG_NODE_ID),
                                        std::string(STATISTICS_SCRIPT_NODE_ID),
                                        std::string(PACKAGE_NODE_ID)};
  for (const Dataset& dataset : datasets) {
    mounts.push_back({.path = dataset.id, .dependency = dataset.id + "_validation"});
    dependencies.push_back(dataset.id + "_validation");
  }
  for (const Dataset& dataset : datasets) dependencies.push_back(dataset.id + "_validation_check");
  const container::ContainerWorkerConfiguration statistics{
      .static_image =
          container::StaticImage{.command = {"python3", "/input/publisher_data_statistics.py"},
                                 .mount_points = std::move(mounts),
                                 .output_path = "/output",
                                 .enable_logs_on_error = true,
                                 .enable_logs_on_success = true}};
  elements.push_back(dr::ConfigurationElement{
      .id = std::string(STATISTICS_NODE_ID),
      .element = dr::ComputeNode{
          .node_name = std::string(STATISTICS_NODE_ID),
          .node = dr::ComputeNodeBranch{
              .config = container::encode_container_worker_configuration(statistics),
              .dependencies = std::move(dependencies),
              .output_format = dr::ComputeNodeFormat::Zip,
              .protocol = dr::ComputeNodeProtocol{.version = python_protocol},
              .attestation_specification_id = python_attestation_id}}});

  add_permissions({P::execute_compute(std::string(STATISTICS_NODE_ID)),
                   P::retrieve_compute_result(std::string(STATISTICS_NODE_ID)),
                   dr::Permission{dr::UpdateDataRoomStatusPermission{}},
                   dr::Permission{dr::RetrieveDataRoomPermission{}},
                   dr::Permission{dr::RetrieveAuditLogPermission{}}});

  const auto& pem = compute->authentication_root_certificate_pem;
  elements.push_back(dr::ConfigurationElement{
      .id = std::string(AUTHENTICATION_METHOD_ID),
      .element = dr::AuthenticationMethod{
          .vx_pki = dr::PkiPolicy{.root_certificate_pem = proto::Bytes(pem.begin(), pem.end())}}});
}

template <class Compute>
dr::DataRoom compile_compute(const Compute& compute, FeatureSet features,
                             const feature::Requirements& provides, const Profile& profile) {
  DatLabComputeCompiler<Compute> compiler(compute, std::move(features), provides);
  compiler.add_static_node(std::string(PACKAGE_NODE_ID),
                           assets::get("data_lab/vx_media_dcr.tar.gz"));
  compiler.add_common_nodes(profile);
  compiler.elements.push_back(dr::ConfigurationElement{
      .id = "permission_publisher_" + compute.publisher_email,
      .element =
          dr::UserPermission{.email = compute.publisher_email,
                             .permissions = std::move(compiler.permissions),
                             .authentication_method_id = std::string(AUTHENTICATION_METHOD_ID)}});
  return dr::DataRoom{
      .id = compute.id,
      .name = compute.name,
      .description = compute.name,
      .governance_protocol = dr::GovernanceProtocol{dr::StaticDataRoomPolicy{}},
      .initial_configuration = dr::DataRoomConfiguration{.elements = std::move(compiler.elements)}};
}

#define TZR_DATA_LAB_COMPILER(V)                                                               \
  template class DatLabComputeCompiler<V>;                                                     \
  template dr::DataRoom compile_compute<V>(const V&, FeatureSet, const feature::Requirements&, \
                                           const Profile&);
TZR_DATA_LAB_COMPILER(v7::DataLabComputeV7)
TZR_DATA_LAB_COMPILER(v8::DataLabComputeV8)
TZR_DATA_LAB_COMPILER(v9::DataLabComputeV9)
TZR_DATA_LAB_COMPILER(v10::DataLabComputeV10)
#undef TZR_DATA_LAB_COMPILER

}  // namespace tzr::data_lab::shared
