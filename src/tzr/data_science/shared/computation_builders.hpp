/*
 * Turns a computation node into elements at the end of the caller's list. A builder resolves the
 * nodes it reads to the ids of their compiled elements, encodes a worker configuration that names
 * those ids, and lists the same ids as the element's dependencies. SQL and S3 sink nodes become a
 * single worker element under the node's own id. The other kinds append scripts or configurations
 * as static contents, then containers with suffixed ids that mount them. The add_computation
 * overloads at the end pick the builder by record type.
 */
#pragma once
// The lowering of the computation kinds that every data science node model
// shares (SQL, scripting, synthetic data, S3 sink, matching). The node map
// type is the version's; which compiled element a dependency names comes
// from that version's get_enclave_dependency_node_id_from_node.

#include <string>
#include <utility>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/assets/assets.hpp"
#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/matching_config.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/synth_data.hpp"

namespace tzr::data_science::shared {

// The two texts of a node that its elements are named after.
struct NodeHeader {
  // Both texts are held by reference, so the strings must outlive the header; it suits a call
  // argument, not a stored value.
  const std::string& id;
  const std::string& name;
};

// Whether an S3 sink to AWS must name its region (rooms from v2 on).
enum class S3RegionRule { Optional, RequiredForAws };

proto::workers::sql::ColumnDataType to_sql_column_type(ColumnDataType type);

namespace builders {

namespace dr = proto::data_room;
namespace container = proto::workers::container;
namespace sql = proto::workers::sql;
namespace synth = proto::workers::synth_data;
namespace s3 = proto::workers::s3_sink;


// Taken by value so that a builder can move in a configuration, with its mount list, that it no
// longer needs.
inline proto::Bytes encode_container(container::ContainerWorkerConfiguration configuration) {
  return container::encode_container_worker_configuration(configuration);
}

// Appends one element under the node's own id, and only after the dependencies are resolved, so a
// failed lookup leaves the list as it was. Entries are not merged: a node read under two table
// names gives two mappings and appears twice among the dependencies.
template <class NodeMapT>
void add_sql(const NodeHeader& node, const SqlComputationNode& computation,
             Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes) {
  sql::SqlComputation sql_computation{.statement = computation.statement};
  std::vector<std::string> dependencies;
  dependencies.reserve(computation.dependencies.size());
  sql_computation.table_dependency_mappings.reserve(computation.dependencies.size());
  for (const auto& mapping : computation.dependencies) {
    std::string output = resolve_dependency(nodes, mapping.node_id);
    // The mapping takes a copy of the output id, because the dependency list takes the string
    // itself right after.
    sql_computation.table_dependency_mappings.push_back(
        sql::TableDependencyMapping{.table = mapping.table_name, .dependency = output});
    dependencies.push_back(std::move(output));
  }
  // Without a filter the field stays unset, which is not the same as a filter with a count of
  // zero.
  if (computation.privacy_filter) {
    // The signed count travels in the unsigned wire field with the same bits.
    sql_computation.privacy_filter = sql::PrivacyFilter{
        .minimum_rows_count = static_cast<std::uint64_t>(computation.privacy_filter->minimum_rows_count)};
  }
  const sql::SqlWorkerConfiguration configuration{.configuration = std::move(sql_computation)};
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id,
                    .node_name = node.name,
                    .config = sql::encode_sql_worker_configuration(configuration),
                    .dependencies = std::move(dependencies),
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = computation.specification_id},
      protocols));
}

// Appends the additional scripts, the main script and the container, in that order. Node "n" with
// two additional scripts gives "n_script_0", "n_script_1", "n_main_script" and "n_container". The
// main script is run directly; this builder takes no version profile and so has no wrapper case.
template <class NodeMapT>
void add_scripting(const NodeHeader& node, const ScriptingComputationNode& computation,
                   Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes) {
  const std::string& static_spec = computation.static_content_specification_id;
  // Called only as a check, so that the static content specification is looked up before the first
  // element is appended.
  resolve_specification(protocols, static_spec);

  std::vector<container::MountPoint> script_mounts;
  std::vector<std::string> script_ids;
  for (std::size_t i = 0; i < computation.additional_scripts.size(); ++i) {
    const Script& script = computation.additional_scripts[i];
    // The name becomes part of a mount path below, so it is checked before this script's element
    // is made; elements of earlier scripts are in the list by then.
    check_mount_path(script.name, node.id, "script name");
    // The index, not the name, makes the id unique, so scripts may share a name without sharing an
    // id.
    std::string id = node.id + "_script_" + std::to_string(i);
    elements.push_back(
        make_static_content_element(id, script.name, bytes_of(script.content), static_spec, protocols));
    // Must come before the id is moved into script_ids.
    script_mounts.push_back(container::MountPoint{.path = "code/" + script.name, .dependency = id});
    script_ids.push_back(std::move(id));
  }
  const std::string main_id = node.id + "_main_script";
  elements.push_back(make_static_content_element(main_id, computation.main_script.name,
                                                 bytes_of(computation.main_script.content),
                                                 static_spec, protocols));

  // The node id is kept beside the output id because the mount path is the node's name, which is
  // looked up again by node id further down.
  std::vector<std::pair<std::string, std::string>> dependencies;  // (node id, output id)
  dependencies.reserve(computation.dependencies.size());
  for (const auto& id : computation.dependencies) {
    auto output = get_enclave_dependency_node_id(id, nodes);
    if (!output) throw CompileError("Node not found");
    dependencies.emplace_back(id, std::move(*output));
  }

  const bool python = computation.scripting_language == ScriptingLanguage::Python;
  const std::string script_file = python ? "script.py" : "script.R";
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> element_dependencies;
  // One for the main script, then the rest: two additional scripts and three dependencies give 1 +
  // 2 + 3 = 6 entries in both lists.
  const std::size_t mount_count = 1 + script_mounts.size() + dependencies.size();
  mounts.reserve(mount_count);
  element_dependencies.reserve(mount_count);
  mounts.push_back({.path = script_file, .dependency = main_id});
  element_dependencies.push_back(main_id);
  // script_mounts and script_ids were filled together, so the same index names the same script.
  // Keeping the two container lists in step means that what is mounted is also declared as a
  // dependency.
  for (std::size_t i = 0; i < script_mounts.size(); ++i) {
    mounts.push_back(std::move(script_mounts[i]));
    element_dependencies.push_back(script_ids[i]);
  }
  for (auto& [id, output] : dependencies) {
    const auto it = nodes.find(id);
    if (it == nodes.end()) throw CompileError("Node not found");
    // Another node's name is used as a path here, hence the same check as for script names; the
    // error is reported against this node's id.
    check_mount_path(it->second.name, node.id, "dependency name");
    // The mount copies the output id before the next line moves it.
    mounts.push_back(container::MountPoint{.path = it->second.name, .dependency = output});
    element_dependencies.push_back(std::move(output));
  }
  // The mount uses the bare file name and the command the same name under "/input/", so both must
  // keep coming from script_file.
  auto configuration =
      make_container_configuration({python ? "python" : "Rscript", "/input/" + script_file},
                                   std::move(mounts), computation.enable_logs_on_error,
                                   computation.enable_logs_on_success);
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id + "_container",
                    .node_name = node.name,
                    .config = encode_container(std::move(configuration)),
                    .dependencies = std::move(element_dependencies),
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = computation.scripting_specification_id},
      protocols));
}

// Goes through the SQL enum and then casts by number, so it is right only while the SQL and
// synthetic data enums give the same number to the same type. A value added to one of them needs
// its counterpart in the other.
inline synth::ColumnDataType to_synth_column_type(ColumnDataType type) {
  return static_cast<synth::ColumnDataType>(to_sql_column_type(type));
}

// Appends the encoded configuration as a static content, then a container that reads it as
// "config" and the dependency's result as "input". The two specifications are separate: one serves
// the static content, the other the container.
template <class NodeMapT>
void add_synthetic_data(const NodeHeader& node,
                        const SyntheticDataComputationNode& computation, Elements& elements,
                        const WorkerProtocols& protocols, const NodeMapT& nodes) {
  const std::string& static_spec = computation.static_content_specification_id;
  resolve_specification(protocols, static_spec);
  synth::SyntheticDataConfiguration configuration{
      .output_original_data_statistics = computation.output_original_data_statistics,
      .epsilon = computation.epsilon};
  for (const auto& column : computation.columns) {
    // Columns that are not to be masked are left out of the configuration. The others keep the
    // index the node gives them and are not renumbered: of columns 0, 1 and 2, with 1 unmasked,
    // entries with index 0 and 2 remain.
    if (!column.should_mask_column) continue;
    // The mask type is carried over by its number, so the model's enum and the worker's enum must
    // agree value for value.
    configuration.columns.push_back(synth::Column{
        .index = column.index,
        .data_format = synth::ColumnFormat{.data_type = to_synth_column_type(column.data_format.data_type),
                                           .is_nullable = column.data_format.is_nullable},
        .mask = synth::ColumnMask{.mask_type = static_cast<synth::MaskType>(column.mask_type)}});
  }
  const std::string config_id = node.id + "_configuration";
  elements.push_back(make_static_content_element(
      config_id, node.name + "_configuration",
      synth::encode_synth_data_worker_configuration(configuration), static_spec, protocols));
  // Looked up before the dependency, so a bad specification is met first when both are wrong. The
  // configuration element is already in the list at this point.
  resolve_specification(protocols, computation.synth_specification_id);
  std::string input = resolve_dependency(nodes, computation.dependency);
  // The input id is copied into the mounts here, since the element's dependency list takes the
  // string itself below.
  auto container_configuration = make_container_configuration(
      {"generate-synth-data"},
      {{.path = "config", .dependency = config_id}, {.path = "input", .dependency = input}},
      computation.enable_logs_on_error, computation.enable_logs_on_success);
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id + "_container",
                    .node_name = node.name,
                    .config = encode_container(std::move(container_configuration)),
                    .dependencies = {config_id, std::move(input)},
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = computation.synth_specification_id},
      protocols));
}

// Appends one worker element under the node's own id. The checks run in a fixed order, credentials
// node, upload node, then region, and all come before the element is appended, so an error from
// them leaves the list unchanged.
template <class NodeMapT>
void add_s3_sink(const NodeHeader& node, const S3SinkComputationNode& computation,
                 Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                 S3RegionRule region_rule) {
  std::string credentials = resolve_dependency(nodes, computation.credentials_dependency_id);
  std::string upload = resolve_dependency(nodes, computation.upload_dependency_id);
  // An empty region fails only when both conditions hold: with RequiredForAws it is refused for
  // Aws but accepted for Gcs, and with Optional it is accepted for either.
  if (region_rule == S3RegionRule::RequiredForAws && computation.region.empty() &&
      computation.s3_provider == S3Provider::Aws) {
    throw CompileError("AWS S3Sink Computation requires region to be set");
  }
  // The upload is sent as one object covering all files of its zip result. Any provider other than
  // Aws is written as Gcs, so a further provider would need its own case here. Both ids are copied
  // into the configuration because the element's dependency list takes the strings afterwards.
  const s3::S3SinkWorkerConfiguration configuration{
      .endpoint = computation.endpoint,
      .region = computation.region,
      .objects = {s3::S3Object{.dependency = upload, .format = s3::ZipObject{.kind = s3::AllFiles{}}}},
      .s3_provider = computation.s3_provider == S3Provider::Aws ? proto::workers::S3Provider::Aws
                                                                : proto::workers::S3Provider::Gcs,
      .credentials = s3::UserCredentials{.dependency = credentials}};
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id,
                    .node_name = node.name,
                    .config = proto::workers::encode_s3_sink_worker_configuration(configuration),
                    .dependencies = {std::move(credentials), std::move(upload)},
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = computation.specification_id},
      protocols));
}

// Appends five elements: the matching configuration, the match script, the match container, the
// filter script and the filter container. The second container works on the first one's result,
// and it alone carries the node's name; the other elements are named after their own ids.
template <class NodeMapT>
void add_matching(const NodeHeader& node, const MatchingComputationNode& computation,
                  Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes) {
  std::vector<std::string> outputs;
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> names;
  // Fills three lists in step: the output ids to depend on, the mounts, and the names the
  // configuration will list as paths.
  for (const auto& id : computation.dependencies) {
    std::string output = resolve_dependency(nodes, id);
    const std::string& name = find_node(nodes, id).name;
    // The name serves as a mount path, so it is checked before it is used as one.
    check_mount_path(name, node.id, "dependency name");
    mounts.push_back(container::MountPoint{.path = name, .dependency = output});
    names.push_back(name);
    outputs.push_back(std::move(output));
  }
  const std::string& static_spec = computation.static_content_specification_id;
  // Checked after the dependencies but still before the first element is appended.
  resolve_specification(protocols, static_spec);
  auto config = MatchingComputeNodeConfig::try_from(computation);
  // Must run before to_json below, or the JSON would lack these paths. They are the same strings
  // as the mount paths, so the configuration refers to the inputs by the names under which the
  // container sees them.
  config.set_dependency_paths(std::move(names));

  const std::string config_id = node.id + "_matching_config";
  elements.push_back(
      make_static_content_element(config_id, config_id, config.to_json(), static_spec, protocols));
  // The configuration, and the script after it, join the same two lists as the inputs. With two
  // dependencies the container ends up with 2 + 1 + 1 = 4 mounts and 4 dependencies, in the same
  // order.
  outputs.push_back(config_id);
  mounts.push_back(container::MountPoint{.path = "matching_node_config.json", .dependency = config_id});

  const std::string script_id = node.id + "_script";
  elements.push_back(make_static_content_element(
      script_id, script_id, bytes_of(assets::get("matching/match.py")), static_spec, protocols));
  outputs.push_back(script_id);
  // The path must match the file named in the container's command, "/input/match.py".
  mounts.push_back(container::MountPoint{.path = "match.py", .dependency = script_id});

  // Kept in a variable because the filter container below mounts this element's result and depends
  // on it.
  const std::string match_id = node.id + "_match_node";
  // Moves away the mounts and outputs, so new inputs for the match step must be added above this
  // point.
  elements.push_back(make_worker_element(
      WorkerElement{.id = match_id,
                    .node_name = match_id,
                    .config = encode_container(make_container_configuration(
                        {"python3", "/input/match.py"}, std::move(mounts),
                        computation.enable_logs_on_error, computation.enable_logs_on_success)),
                    .dependencies = std::move(outputs),
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = computation.specification_id},
      protocols));

  const std::string filter_script_id = node.id + "_match_filter_script";
  elements.push_back(make_static_content_element(filter_script_id, filter_script_id,
                                                 bytes_of(assets::get("matching/match_filter.py")),
                                                 static_spec, protocols));
  // Depends only on the match container and its own script; the node's dependencies reach it
  // through the match result, mounted as "match_results". It uses the same specification and log
  // settings as the match container.
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id + "_match_filter_node",
                    .node_name = node.name,
                    .config = encode_container(make_container_configuration(
                        {"python3", "/input/match_filter.py"},
                        {{.path = "match_results", .dependency = match_id},
                         {.path = "match_filter.py", .dependency = filter_script_id}},
                        computation.enable_logs_on_error, computation.enable_logs_on_success)),
                    .dependencies = {match_id, filter_script_id},
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = computation.specification_id},
      protocols));
}

}  // namespace builders

// One of the computation kinds every node model shares, by its record type.
template <class NodeMapT>
void add_computation(const NodeHeader& node, const SqlComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     S3RegionRule) {
  // The region rule is accepted but unused, so that the overloads share one signature and a caller
  // can pass the same arguments whatever the record type.
  builders::add_sql(node, computation, elements, protocols, nodes);
}
template <class NodeMapT>
void add_computation(const NodeHeader& node, const ScriptingComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     S3RegionRule) {
  builders::add_scripting(node, computation, elements, protocols, nodes);
}
template <class NodeMapT>
void add_computation(const NodeHeader& node, const SyntheticDataComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     S3RegionRule) {
  builders::add_synthetic_data(node, computation, elements, protocols, nodes);
}
template <class NodeMapT>
void add_computation(const NodeHeader& node, const S3SinkComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     S3RegionRule region_rule) {
  // The one overload that passes the region rule on, since only the S3 builder takes it.
  builders::add_s3_sink(node, computation, elements, protocols, nodes, region_rule);
}
template <class NodeMapT>
void add_computation(const NodeHeader& node, const MatchingComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     S3RegionRule) {
  // A new shared computation kind needs its own builder and an overload of this shape, because the
  // choice is made by the record's type at compile time.
  builders::add_matching(node, computation, elements, protocols, nodes);
}

using builders::add_matching;
using builders::add_s3_sink;
using builders::add_scripting;
using builders::add_sql;
using builders::add_synthetic_data;

}  // namespace tzr::data_science::shared
