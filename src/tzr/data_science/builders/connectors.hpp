#pragma once
// Import and export connectors: one worker element that moves one object
// between the room and a bucket of AWS S3 or Google Cloud Storage, or an
// Azure Blob Storage container, with credentials taken from a node's result
// (or, for exports, from the platform). Node models describe the store and
// the export shape with the views below, and their compiler's rules say in
// which order an export resolves what it names.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dependency_node_ids.hpp"
#include "tzr/proto/workers/data_movement.hpp"

namespace tzr::data_science::shared::builders {

// The public domains under which the stores address a bucket by host name.
inline constexpr std::string_view AWS_S3_ENDPOINT_DOMAIN = "amazonaws.com";
inline constexpr std::string_view GCS_ENDPOINT_DOMAIN = "storage.googleapis.com";

// "https://<bucket>.s3.<region>.amazonaws.com" and
// "https://<bucket>.storage.googleapis.com". The bucket and region become part
// of a host name, so they must follow the provider's naming rules; anything
// else fails naming the node.
std::string aws_s3_endpoint(std::string_view node_id, std::string_view bucket,
                            std::string_view region);
std::string gcs_endpoint(std::string_view node_id, std::string_view bucket);

struct AwsStore {
  const std::string& bucket;
  const std::string& region;
  const std::optional<std::string>& object_key;
};
struct GcsStore {
  const std::string& bucket;
  const std::optional<std::string>& object_key;
};
struct AzureStore {};
using ConnectorStore = std::variant<AwsStore, GcsStore, AzureStore>;

// What of the exported node's result is uploaded: all of it as one object,
// one file of its zip archive, or every file of the archive.
struct ExportRaw {};
struct ExportZipSingleFile {
  const std::string& file_name;
};
struct ExportZipAllFiles {};
using ExportShape = std::variant<ExportRaw, ExportZipSingleFile, ExportZipAllFiles>;

// How an export connector resolves what it names: the V6 compiler looks up
// its specification before the exported node; the V9 one after it, and it
// lists the exported node twice in raw and all-files exports to AWS.
struct ExportConnectorRules {
  bool specification_before_exported_node = true;
  bool aws_lists_exported_node_twice = false;
};
inline constexpr ExportConnectorRules V6_EXPORT_RULES{.specification_before_exported_node = true,
                                                      .aws_lists_exported_node_twice = false};
inline constexpr ExportConnectorRules V9_EXPORT_RULES{.specification_before_exported_node = false,
                                                      .aws_lists_exported_node_twice = true};

namespace detail {

inline const std::string& require_object_key(const std::optional<std::string>& object_key) {
  if (!object_key) throw CompileError("Object key not provided");
  return *object_key;
}

// The upload of the exported result `dependency` to a bucket.
proto::workers::s3_sink::S3Object make_s3_object(std::string dependency, const ExportShape& shape,
                                                 const std::optional<std::string>& object_key);

}  // namespace detail

// The node's one element: a Raw-output branch named after the node, on
// `specification_id`.
inline void append_connector_element(const NodeHeader& node, proto::Bytes config,
                                     std::vector<std::string> dependencies,
                                     const std::string& specification_id, Elements& elements,
                                     const WorkerProtocols& protocols) {
  add_worker_element(elements, WorkerElement{.id = node.id,
                                             .node_name = node.name,
                                             .config = std::move(config),
                                             .dependencies = std::move(dependencies),
                                             .output_format = dr::ComputeNodeFormat::Raw,
                                             .specification_id = specification_id},
                               protocols);
}

// Fetches one object into the room. Checks, in order: the credentials node,
// the specification, the object key (AWS and GCS). Only the credentials
// node's main id is listed.
template <class NodeMapT>
void add_import_connector(const NodeHeader& node, const ConnectorStore& store,
                          const std::string& credentials_dependency,
                          const std::string& specification_id, Elements& elements,
                          const WorkerProtocols& protocols, const NodeMapT& nodes) {
  namespace workers = proto::workers;
  namespace source = workers::data_source_s3;
  std::string credentials = dependency_node_ids(nodes, credentials_dependency).main_node_id;
  resolve_specification(protocols, specification_id);
  proto::Bytes config = std::visit(
      [&](const auto& target) -> proto::Bytes {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, AzureStore>) {
          return workers::encode_azure_blob_storage_worker_configuration(
              {.credentials_dependency = credentials,
               .role = workers::azure_blob_storage::AzureImport{}});
        } else {
          const std::string& object_key = detail::require_object_key(target.object_key);
          source::S3Source s3_source{
              .bucket = target.bucket, .region = {}, .object_key = object_key};
          workers::S3Provider provider = workers::S3Provider::Gcs;
          if constexpr (std::is_same_v<T, AwsStore>) {
            s3_source.region = target.region;
            provider = workers::S3Provider::Aws;
          }
          return workers::encode_data_source_s3_worker_configuration(
              {.source = std::move(s3_source),
               .credentials_dependency = credentials,
               .s3_provider = provider});
        }
      },
      store);
  append_connector_element(node, std::move(config), {std::move(credentials)}, specification_id,
                           elements, protocols);
}

// Uploads the result of `exported_node` to the store. `user_credentials` is
// the node whose result holds the credentials, or null for the platform's.
// Lists the credentials node's ids (main, extra), then the exported node's.
template <class NodeMapT>
void add_export_connector(const NodeHeader& node, const ConnectorStore& store,
                          const std::string* user_credentials, const std::string& exported_node,
                          const ExportShape& shape, const std::string& specification_id,
                          Elements& elements, const WorkerProtocols& protocols,
                          const NodeMapT& nodes, const ExportConnectorRules& rules) {
  namespace workers = proto::workers;
  namespace sink = workers::s3_sink;
  std::vector<std::string> dependencies;
  std::optional<std::string> credentials;
  if (user_credentials != nullptr) {
    credentials = dependency_node_ids(nodes, *user_credentials).add_to_dependencies(dependencies);
  }
  if (rules.specification_before_exported_node) resolve_specification(protocols, specification_id);
  std::string exported =
      dependency_node_ids(nodes, exported_node).add_to_dependencies(dependencies);
  if (!rules.specification_before_exported_node) resolve_specification(protocols, specification_id);

  auto s3_credentials = [&]() -> decltype(sink::S3SinkWorkerConfiguration::credentials) {
    if (credentials) return sink::UserCredentials{.dependency = *credentials};
    return sink::PredefinedCredentials{};
  };
  proto::Bytes config = std::visit(
      [&](const auto& target) -> proto::Bytes {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, AzureStore>) {
          namespace azure = workers::azure_blob_storage;
          if (std::holds_alternative<ExportZipAllFiles>(shape)) {
            throw CompileError("Exporting multiple zip files to Azure is not supported");
          }
          if (!credentials) {
            throw CompileError(
                "Azure export worker requires credentials to be specified in terms of a "
                "dependency id");
          }
          azure::AzureExportObject object{.dependency = exported, .object_name = {}, .format = {}};
          if (const auto* single = std::get_if<ExportZipSingleFile>(&shape)) {
            object.format = azure::AzureZipObject{
                .entry = azure::AzureZipSingleFile{.path_in_zip = single->file_name}};
          } else {
            object.format = azure::AzureRaw{};
          }
          return workers::encode_azure_blob_storage_worker_configuration(
              {.credentials_dependency = *credentials,
               .role = azure::AzureExport{.target = std::move(object)}});
        } else {
          constexpr bool aws = std::is_same_v<T, AwsStore>;
          if (aws && rules.aws_lists_exported_node_twice &&
              !std::holds_alternative<ExportZipSingleFile>(shape)) {
            dependency_node_ids(nodes, exported_node).add_to_dependencies(dependencies);
          }
          sink::S3Object object = detail::make_s3_object(exported, shape, target.object_key);
          sink::S3SinkWorkerConfiguration configuration{.endpoint = {},
                                                        .region = {},
                                                        .objects = {},
                                                        .s3_provider = workers::S3Provider::Gcs,
                                                        .credentials = s3_credentials(),
                                                        .reserved_text = std::nullopt};
          if constexpr (aws) {
            configuration.endpoint = aws_s3_endpoint(node.id, target.bucket, target.region);
            configuration.region = target.region;
            configuration.s3_provider = workers::S3Provider::Aws;
          } else {
            configuration.endpoint = gcs_endpoint(node.id, target.bucket);
          }
          configuration.objects.push_back(std::move(object));
          return workers::encode_s3_sink_worker_configuration(configuration);
        }
      },
      store);
  append_connector_element(node, std::move(config), std::move(dependencies), specification_id,
                           elements, protocols);
}

}  // namespace tzr::data_science::shared::builders
