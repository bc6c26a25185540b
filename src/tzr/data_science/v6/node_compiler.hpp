#pragma once
// The node compiler of the V6 node model: one node into the configuration
// elements of the low-level room, appended to the caller's list. Rooms v6 to
// v8 share it and differ only in the settings below: the generation of the
// validation pipeline that checks table leaves, and whether that pipeline is
// told to run on Spark.

#include <vector>

#include "tzr/data_science/builders/connector_nodes.hpp"
#include "tzr/data_science/builders/node.hpp"
#include "tzr/data_science/node_models/v6_to_v8/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::data_science::shared::builders {

// Dependants of a V6 table leaf read its validated dataset and also wait for
// its check.
template <>
struct DependencyRule<v6::shared::NodeV6> {
  static DependencyNodeIds of(const v6::shared::NodeV6& node) {
    return v6::shared::get_enclave_dependency_node_id_from_node(node);
  }
};

}  // namespace tzr::data_science::shared::builders

namespace tzr::data_science::v6::shared {

// What the V6 node model compiles alike in rooms v6 to v8: AWS S3 sinks name
// their region, SQLite containers ask for 2 GiB and the whole chunk cache,
// scripting containers for the node's memory, Python programs run inside the
// safe-error wrapper. The validation generation comes with the settings.
inline constexpr ds::VersionProfile v6_node_profile_base{
    .s3_region = ds::S3RegionRule::RequiredForAws,
    .table_validation = nullptr,
    .drop_invalid_rows = ds::DropInvalidRows::Ignore,
    .drop_invalid_rows_refusal = {},
    .table_static_content = ds::TableStaticContentProtocol::PythonSpecification,
    .sqlite_memory = {.minimum_container_memory_size = 2147483648u,
                      .extra_chunk_cache_size_to_available_memory_ratio = 1.0f},
    .python_main_script_wrapper = "scripting/safe_error_wrapper.py",
    .match_script_asset = "matching/match.py",
    .table_grants = ds::TableGrantPlacement::None,
    .scripting_memory_from_node = true};

// The V6 connectors know AWS alone, and their credentials are always a node.
template <class NodeMapT>
void add_computation(const ds::builders::NodeHeader& node, const ImportConnectorNode& import,
                     elements::Elements& elements, const elements::WorkerProtocols& protocols,
                     const NodeMapT& nodes, const ds::VersionProfile&) {
  const AwsConfig& aws = std::get<AwsConfig>(import.kind.value);
  ds::builders::add_import_connector(
      node, ds::builders::AwsStore{aws.bucket, aws.region, aws.object_key},
      import.credentials_dependency, import.specification_id, elements, protocols, nodes);
}
template <class NodeMapT>
void add_computation(const ds::builders::NodeHeader& node, const ExportConnectorNode& exported,
                     elements::Elements& elements, const elements::WorkerProtocols& protocols,
                     const NodeMapT& nodes, const ds::VersionProfile&) {
  namespace builders = ds::builders;
  const AwsConfig& aws = std::get<AwsConfig>(exported.kind.value);
  builders::add_export_connector(node, builders::AwsStore{aws.bucket, aws.region, aws.object_key},
                                 &exported.credentials_dependency, exported.dependency.name,
                                 builders::shape_of(exported.dependency.export_type),
                                 exported.specification_id, elements, protocols, nodes,
                                 builders::V6_EXPORT_RULES);
}

struct NodeCompilerSettings {
  validation::shared::Generation table_validation = nullptr;
  bool force_spark_validation = false;
};

// Rooms v6: validation generation v3, no force-Spark.
extern const NodeCompilerSettings V6_NODE_COMPILER;

// Appends the elements of `node` in their order; throws CompileError with the
// first failure (elements appended before it stay; callers drop the list).
void add_node_configuration_elements(const NodeV6& node, elements::Elements& elements,
                                     const elements::WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, const NodeCompilerSettings& settings);

// The compiler of rooms v6.
inline void add_node_configuration_elements(const NodeV6& node, elements::Elements& elements,
                                            const elements::WorkerProtocols& enclave_specifications,
                                            const NodeMapV6& nodes) {
  add_node_configuration_elements(node, elements, enclave_specifications, nodes, V6_NODE_COMPILER);
}

}  // namespace tzr::data_science::v6::shared
