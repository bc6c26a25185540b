/*
 * Lowers one V6 node into configuration elements appended to the caller's list. The entry point at
 * the end bundles its arguments in a Lowering and visits the node's kind; a computation is visited
 * once more to reach its own overload of lower. Scripts and configurations are appended as static
 * content ahead of the container that mounts them. Other nodes are reached through lookups in the
 * node map, which never see the elements, so the id suffixes used here must agree with the ids
 * those lookups give. A check can throw midway, leaving earlier elements in the list.
 */
#include "tzr/data_science/v6/shared/node_compiler.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/core/bytes.hpp"
#include "tzr/data_science/shared/builders/connectors.hpp"
#include "tzr/data_science/shared/builders/dataset_sink.hpp"
#include "tzr/data_science/shared/builders/sql.hpp"
#include "tzr/data_science/shared/builders/synthetic_data.hpp"
#include "tzr/data_science/shared/matching_config.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/synth_data.hpp"
#include "tzr/validation/v3/validation.hpp"
#include "tzr/validation_config/v0.hpp"

namespace tzr::data_science::v6::shared {

// The Spark flag here is only a starting value: a caller that wants it on copies the settings and
// changes the copy, as NodeModelOver::add_node does.
const NodeCompilerSettings V6_NODE_COMPILER{
    .table_validation = &validation::v3::add_nodes_for_validation, .force_spark_validation = false};

namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;
namespace builders = ds::builders;
using elements::Elements;
using elements::WorkerProtocols;

// The SQLite container's memory: 2 GiB, and as much chunk cache as memory.
constexpr std::uint64_t SQLITE_MINIMUM_MEMORY = std::uint64_t{1} << 31;
constexpr float SQLITE_CHUNK_CACHE_RATIO = 1.0F;

// Used for Python programs only; an R main script is run directly.
constexpr assets::AssetKey PYTHON_WRAPPER = "scripting/safe_error_wrapper.py";
constexpr assets::AssetKey MATCH_SCRIPT = "matching/match.py";
constexpr assets::AssetKey MATCH_FILTER_SCRIPT = "matching/match_filter.py";

// The visitor for one node. It holds references only, so everything passed in must outlive it. A
// new alternative in the node kind needs an operator() here, and a new computation kind needs a
// lower overload, or the visits do not compile.
struct Lowering {
  const NodeV6& node;
  Elements& elements;
  const WorkerProtocols& protocols;
  const NodeMapV6& nodes;
  const NodeCompilerSettings& settings;

  builders::NodeHeader header() const { return {node.id, node.name}; }

  // Appends a node with fixed content. A container reads it through a mount point that names `id`
  // as its dependency.
  void static_content(std::string id, std::string node_name, proto::Bytes content,
                      const std::string& specification) {
    elements.push_back(elements::make_static_content_element(
        std::move(id), std::move(node_name), std::move(content), specification, protocols));
  }
  // Appends a container node with zip output. The configuration is encoded during this call, so
  // memory settings must be written into it beforehand.
  void container_node(std::string id, std::string node_name,
                      const container::ContainerWorkerConfiguration& configuration,
                      std::vector<std::string> dependencies, const std::string& specification) {
    elements.push_back(elements::make_worker_element(
        elements::WorkerElement{
            .id = std::move(id),
            .node_name = std::move(node_name),
            .config = container::encode_container_worker_configuration(configuration),
            .dependencies = std::move(dependencies),
            .output_format = dr::ComputeNodeFormat::Zip,
            .specification_id = specification},
        protocols));
  }
  // The main id of node `id`, its ids appended to `dependencies`.
  std::string depend_on(const std::string& id, std::vector<std::string>& dependencies) const {
    return require_dependency_node_ids(id, nodes).add_to_dependencies(dependencies);
  }

  // A raw leaf becomes one element under the node's own id. A table leaf with id "t" becomes the
  // data node "t_leaf" plus whatever the validation pipeline adds under the prefix "t".
  void operator()(const LeafNodeV2& leaf) {
    if (std::holds_alternative<RawLeafNode>(leaf.kind.value)) {
      elements.push_back(elements::make_leaf_element(node.id, node.name, leaf.is_required));
      return;
    }
    const auto& table = std::get<TableLeafNodeV2>(leaf.kind.value);
    const std::string leaf_id = node.id + "_leaf";
    elements.push_back(elements::make_leaf_element(leaf_id, node.name + "_leaf", leaf.is_required));
    const auto& validation = table.validation_node;
    const auto found = protocols.find(validation.python_specification_id);
    // The entry found serves as both the static content protocol and the Python protocol below, so
    // a missing one must stop here. The leaf element is already in the list by then.
    if (found == protocols.end()) {
      throw CompileError("No python enclave specification found for '" +
                         validation.python_specification_id + "'");
    }
    validation_config::v0::ValidationConfigV0 config{.columns = {}, .table = validation.validation};
    config.columns.reserve(table.columns.size());
    // Column rules follow the order of the table's columns, one entry each; the rules for the
    // whole table sit beside them in `config`.
    for (const auto& column : table.columns) config.columns.push_back(column.validation);
    const validation_config::v0::ValidationConfig versioned{std::move(config)};
    // Only the Python specification is looked up: the static contents run
    // with its protocol. Dropping invalid rows is not asked of these pipelines.
    settings.table_validation(
        elements, {.prefix = node.id,
                   .data_node_id = leaf_id,
                   .config = versioned,
                   .static_content_specification_id = validation.static_content_specification_id,
                   .static_content_protocol = found->second,
                   .python_specification_id = validation.python_specification_id,
                   .python_protocol = found->second,
                   .should_write_parquet = false,
                   .force_spark_validation = settings.force_spark_validation,
                   .should_drop_invalid_rows = false});
  }

  // Second dispatch: the generic lambda lets overload resolution pick the lower function for the
  // computation's concrete type.
  void operator()(const ComputationNodeV6& computation) {
    std::visit([&](const auto& kind) { lower(kind); }, computation.kind.value);
  }

  // The table mappings of SQL and SQLite nodes in the SQL worker's terms.
  std::vector<builders::TableDependencyEntry> sql_entries(
      const std::vector<TableDependencyEntry>& entries) const {
    // The extra ids of an entry are left out: the worker configuration names just the node to
    // read, while the callers put the extra ids in the element's dependency list.
    std::vector<builders::TableDependencyEntry> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
      out.push_back({.node_id = entry.node_id,
                     .dependency_id = entry.ids.main_node_id,
                     .mapping = entry.mapping});
    }
    return out;
  }

  // The SQL worker takes the statement, privacy filter and table mappings in its own
  // configuration, so the node becomes a single element under its own id, without static content
  // or a container.
  void lower(const SqlComputationNode& sql) {
    std::vector<std::string> dependencies;
    std::vector<TableDependencyEntry> entries;
    for (const auto& mapping : sql.dependencies) {
      DependencyNodeIds ids = require_dependency_node_ids(mapping.node_id, nodes);
      proto::workers::sql::TableDependencyMapping table{.table = mapping.table_name,
                                                        .dependency = ids.main_node_id};
      // `ids` is copied into the entry because the next statement gives up the original to fill
      // the dependency list.
      entries.push_back({.node_id = mapping.node_id, .ids = ids, .mapping = std::move(table)});
      std::move(ids).add_to_dependencies(dependencies);
    }
    // Nothing is taken from this call; it stands here to check the specification id before the
    // worker element is built. Its place among the other checks decides which failure is reported
    // first.
    elements::resolve_specification(protocols, sql.specification_id);
    elements.push_back(elements::make_worker_element(
        elements::WorkerElement{.id = node.id,
                                .node_name = node.name,
                                .config = proto::workers::sql::encode_sql_worker_configuration(
                                    builders::construct_sql_worker_configuration(
                                        sql.statement, sql.privacy_filter, sql_entries(entries))),
                                .dependencies = std::move(dependencies),
                                .output_format = dr::ComputeNodeFormat::Zip,
                                .specification_id = sql.specification_id},
        protocols));
  }

  // For a node with id "q" this appends the static content "q_configuration", holding the
  // statement and table mappings, and then the container "q_container" that reads it. No privacy
  // filter is passed for SQLite.
  void lower(const SqliteComputationNode& sqlite) {
    const std::string& static_spec = sqlite.static_content_specification_id;
    elements::resolve_specification(protocols, static_spec);
    const auto entries = construct_table_dependency_mappings(sqlite.dependencies, nodes);
    const std::string config_id = node.id + "_configuration";
    const std::string config_name = node.name + "_configuration";
    static_content(config_id, config_name,
                   proto::workers::sql::encode_sql_worker_configuration(
                       builders::construct_sql_worker_configuration(sqlite.statement, std::nullopt,
                                                                    sql_entries(entries))),
                   static_spec);
    elements::resolve_specification(protocols, sqlite.sqlite_specification_id);
    // The command line and the mounts are built together. A node named "Sum" with one dependency
    // named "sales" runs: run-sql-worker --input sales --config Sum_configuration, with "sales"
    // and "Sum_configuration" as mount paths.
    std::vector<std::string> command = {"run-sql-worker"};
    std::vector<container::MountPoint> mounts;
    std::vector<std::string> dependencies;
    for (const auto& entry : entries) {
      // The dependency's name, not its id, is both the mount path and the --input argument. The
      // two must stay equal for the worker to find the table, and the name has to pass the check
      // for each use.
      const std::string& name = nodes.at(entry.node_id).name;
      elements::check_mount_path(name, node.id, "dependency name");
      elements::check_command_argument(name, node.id, "dependency name");
      command.insert(command.end(), {"--input", name});
      mounts.push_back({.path = name, .dependency = entry.ids.main_node_id});
      dependencies.push_back(entry.ids.main_node_id);
    }
    elements::check_mount_path(config_name, node.id, "configuration name");
    elements::check_command_argument(config_name, node.id, "configuration name");
    command.insert(command.end(), {"--config", config_name});
    mounts.push_back({.path = config_name, .dependency = config_id});
    dependencies.push_back(config_id);
    // Extra ids come after all main ids and the configuration, and get no mount: the container
    // depends on those nodes without reading them. With tables a and b, where a has the extra id
    // c, the list is a, b, q_configuration, c.
    for (const auto& entry : entries) {
      dependencies.insert(dependencies.end(), entry.ids.extra_node_ids.begin(),
                          entry.ids.extra_node_ids.end());
    }
    auto configuration = elements::make_container_configuration(
        std::move(command), std::move(mounts), sqlite.enable_logs_on_error,
        sqlite.enable_logs_on_success);
    // Relies on make_container_configuration having set static_image, and must come before
    // container_node, which encodes the configuration.
    configuration.static_image->minimum_container_memory_size = SQLITE_MINIMUM_MEMORY;
    configuration.static_image->extra_chunk_cache_size_to_available_memory_ratio =
        SQLITE_CHUNK_CACHE_RATIO;
    container_node(node.id + "_container", node.name, configuration, std::move(dependencies),
                   sqlite.sqlite_specification_id);
  }

  void lower(const ScriptingComputationNode& scripting) {
    const std::string& static_spec = scripting.static_content_specification_id;
    elements::resolve_specification(protocols, static_spec);
    const bool python = scripting.scripting_language == ds::ScriptingLanguage::Python;
    std::vector<container::MountPoint> script_mounts;
    for (std::size_t i = 0; i < scripting.additional_scripts.size(); ++i) {
      const auto& script = scripting.additional_scripts[i];
      elements::check_mount_path(script.name, node.id, "script name");
      // Ids count by position, so for node "n" the scripts are "n_script_0", "n_script_1" and so
      // on. Two scripts never share an id, but reordering the list changes which script an id
      // stands for.
      std::string id = node.id + "_script_" + std::to_string(i);
      static_content(id, script.name, bytes_of(script.content), static_spec);
      script_mounts.push_back({.path = "code/" + script.name, .dependency = std::move(id)});
    }
    // For Python, `main_id` holds the wrapper and `wrapped_id` the user's program; for R,
    // `main_id` holds the user's program and `wrapped_id` stays unused.
    const std::string main_id = node.id + "_main_script";
    const std::string wrapped_id = main_id + "_wrapped";
    if (python) {
      // The wrapper runs in the main script's place and imports it, so that
      // its errors reach users in their safe form.
      static_content(main_id, scripting.main_script.name, bytes_of(assets::get(PYTHON_WRAPPER)),
                     static_spec);
      static_content(wrapped_id, scripting.main_script.name + "_wrapped",
                     bytes_of(scripting.main_script.content), static_spec);
    } else {
      static_content(main_id, scripting.main_script.name, bytes_of(scripting.main_script.content),
                     static_spec);
    }
    std::vector<std::string> dependencies = {main_id};
    for (const auto& mount : script_mounts) dependencies.push_back(mount.dependency);
    // Besides returning pairs of node id and main id, this call extends `dependencies`. The order
    // is therefore main script, additional scripts, dependency nodes and, for Python, the wrapped
    // script last.
    const auto pairs = resolve_dependency_node_ids(scripting.dependencies, nodes, dependencies);
    if (python) dependencies.push_back(wrapped_id);

    const std::string script_file = python ? "script.py" : "script.R";
    // Mount paths are relative to /input: "script.py" is started below as /input/script.py, and an
    // additional script "util.py" lies at /input/code/util.py.
    std::vector<container::MountPoint> mounts = {{.path = script_file, .dependency = main_id}};
    mounts.insert(mounts.end(), script_mounts.begin(), script_mounts.end());
    for (const auto& [id, main] : pairs) {
      const std::string& name = nodes.at(id).name;
      // Checked as a path only: unlike in the SQLite case, dependency names do not enter the
      // command line.
      elements::check_mount_path(name, node.id, "dependency name");
      mounts.push_back({.path = name, .dependency = main});
    }
    // The user's program, under the name the wrapper imports; renaming it here means changing the
    // wrapper asset as well.
    if (python) mounts.push_back({.path = "__main_script.py", .dependency = wrapped_id});
    auto configuration = elements::make_container_configuration(
        {python ? "python" : "Rscript", "/input/" + script_file}, std::move(mounts),
        scripting.enable_logs_on_error, scripting.enable_logs_on_success);
    // Both limits come from the node itself, where SQLite containers use the constants above.
    configuration.static_image->minimum_container_memory_size =
        scripting.minimum_container_memory_size;
    configuration.static_image->extra_chunk_cache_size_to_available_memory_ratio =
        scripting.extra_chunk_cache_size_to_available_memory_ratio;
    container_node(node.id + "_container", node.name, configuration, std::move(dependencies),
                   scripting.scripting_specification_id);
  }

  // Appends the static content "_configuration" and then the "_container" that generates the data.
  // The input is mounted under the fixed path "input", so the dependency's name needs no path
  // check.
  void lower(const SyntheticDataComputationNode& synth) {
    namespace sd = proto::workers::synth_data;
    const std::string& static_spec = synth.static_content_specification_id;
    elements::resolve_specification(protocols, static_spec);
    sd::SyntheticDataConfiguration configuration{
        .output_original_data_statistics = synth.output_original_data_statistics,
        .epsilon = synth.epsilon};
    for (const auto& column : synth.columns) {
      // Columns that are not masked are left out, and the rest keep their original index. With
      // columns 0, 1 and 2 of which 1 is not masked, the entries carry indexes 0 and 2, so a
      // position in this list is not a column number.
      if (!column.should_mask_column) continue;
      // The mask type is cast by its number, so the node model's enum and the worker's MaskType
      // must keep the same values; the data type goes through a mapping function instead.
      configuration.columns.push_back(sd::Column{
          .index = column.index,
          .data_format = sd::ColumnFormat{.data_type = builders::to_synth_column_type(
                                              column.data_format.data_type),
                                          .is_nullable = column.data_format.is_nullable},
          .mask = sd::ColumnMask{.mask_type = static_cast<sd::MaskType>(column.mask_type)}});
    }
    const std::string config_id = node.id + "_configuration";
    static_content(config_id, node.name + "_configuration",
                   sd::encode_synth_data_worker_configuration(configuration), static_spec);
    std::vector<std::string> dependencies = {config_id};
    elements::resolve_specification(protocols, synth.synth_specification_id);
    // Appends the input's ids after the configuration id and returns the main one, which is the
    // node that gets mounted.
    std::string input = depend_on(synth.dependency, dependencies);
    container_node(node.id + "_container", node.name,
                   elements::make_container_configuration(
                       {"generate-synth-data"},
                       {{.path = "config", .dependency = config_id},
                        {.path = "input", .dependency = std::move(input)}},
                       synth.enable_logs_on_error, synth.enable_logs_on_success),
                   std::move(dependencies), synth.synth_specification_id);
  }

  void lower(const S3SinkComputationNode& sink) {
    namespace s3 = proto::workers::s3_sink;
    // depend_on needs a list to append to, but this one is dropped: the sink element receives just
    // the two main ids, credentials first and then upload.
    std::vector<std::string> unused;
    std::string credentials = depend_on(sink.credentials_dependency_id, unused);
    std::string upload = depend_on(sink.upload_dependency_id, unused);
    // An empty region is refused for AWS alone; with any other provider it is passed on empty.
    if (sink.region.empty() && sink.s3_provider == ds::S3Provider::Aws) {
      throw CompileError("AWS S3Sink Computation requires region to be set");
    }
    // Any provider other than Aws is written as Gcs, so a further provider would need its own
    // case. The upload is exported as one zip object with all its files.
    const s3::S3SinkWorkerConfiguration configuration{
        .endpoint = sink.endpoint,
        .region = sink.region,
        .objects = {s3::S3Object{.dependency = upload,
                                 .format = s3::ZipObject{.kind = s3::AllFiles{}}}},
        .s3_provider = sink.s3_provider == ds::S3Provider::Aws ? proto::workers::S3Provider::Aws
                                                               : proto::workers::S3Provider::Gcs,
        .credentials = s3::UserCredentials{.dependency = credentials},
        .reserved_text = std::nullopt};
    builders::append_connector_element(
        header(), proto::workers::encode_s3_sink_worker_configuration(configuration),
        {std::move(credentials), std::move(upload)}, sink.specification_id, elements, protocols);
  }

  // Matching runs as two containers: "_match_node" matches the inputs, and "_match_filter_node"
  // works on its output. The second carries the node's own name; the first uses its id as its
  // name.
  void lower(const MatchingComputationNode& match) {
    std::vector<std::string> dependencies;
    std::vector<container::MountPoint> mounts;
    std::vector<std::string> names;
    // Mounts and names are filled in the same order as the node's dependencies. The name serves as
    // the path, which is how the matching configuration refers to each input.
    for (const auto& id : match.dependencies) {
      std::string main = depend_on(id, dependencies);
      std::string name = get_dependency_node_name(id, nodes);
      elements::check_mount_path(name, node.id, "dependency name");
      mounts.push_back({.path = name, .dependency = std::move(main)});
      names.push_back(std::move(name));
    }
    const std::string& static_spec = match.static_content_specification_id;
    elements::resolve_specification(protocols, static_spec);
    auto config = ds::MatchingComputeNodeConfig::try_from(match);
    // The paths must be set before to_json below, since the script learns where its inputs are
    // mounted from that written configuration.
    config.set_dependency_paths(std::move(names));
    const std::string config_id = node.id + "_matching_config";
    static_content(config_id, config_id, config.to_json(), static_spec);
    dependencies.push_back(config_id);
    mounts.push_back({.path = "matching_node_config.json", .dependency = config_id});
    const std::string script_id = node.id + "_script";
    static_content(script_id, script_id, bytes_of(assets::get(MATCH_SCRIPT)), static_spec);
    dependencies.push_back(script_id);
    mounts.push_back({.path = "match.py", .dependency = script_id});
    const std::string match_id = node.id + "_match_node";
    container_node(match_id, match_id,
                   elements::make_container_configuration(
                       {"python3", "/input/match.py"}, std::move(mounts),
                       match.enable_logs_on_error, match.enable_logs_on_success),
                   std::move(dependencies), match.specification_id);
    const std::string filter_id = node.id + "_match_filter_script";
    static_content(filter_id, filter_id, bytes_of(assets::get(MATCH_FILTER_SCRIPT)), static_spec);
    // Depends on the match result and its own script alone; the matching inputs are not mounted
    // here. Both containers share the log switches and the specification.
    container_node(node.id + "_match_filter_node", node.name,
                   elements::make_container_configuration(
                       {"python3", "/input/match_filter.py"},
                       {{.path = "match_results", .dependency = match_id},
                        {.path = "match_filter.py", .dependency = filter_id}},
                       match.enable_logs_on_error, match.enable_logs_on_success),
                   {match_id, filter_id}, match.specification_id);
  }

  // The kind still has to be handled for the visit to compile, but a node of this kind always ends
  // the compile with an error.
  void lower(const PostComputationNode&) {
    throw CompileError("Post computation nodes no longer supported");
  }

  // Becomes an airlock node under the node's own id, with the quota taken from the node. The
  // element has room for one dependency, so just the main id is used, and no worker specification
  // is involved.
  void lower(const PreviewComputationNode& preview) {
    std::string airlocked = require_dependency_node_ids(preview.dependency, nodes).main_node_id;
    elements.push_back(dr::ConfigurationElement{
        .id = node.id,
        .element = dr::ComputeNode{
            .node_name = node.name,
            .node = dr::ComputeNodeAirlock{.quota_bytes = preview.quota_bytes,
                                           .airlocked_dependency = std::move(airlocked)}}});
  }

  void lower(const ImportConnectorNode& import) {
    // std::get throws std::bad_variant_access if the kind holds anything but an AwsConfig.
    const AwsConfig& aws = std::get<AwsConfig>(import.kind.value);
    builders::add_import_connector(
        header(), builders::AwsStore{aws.bucket, aws.region, aws.object_key},
        import.credentials_dependency, import.specification_id, elements, protocols, nodes);
  }

  void lower(const ExportConnectorNode& exported) {
    const AwsConfig& aws = std::get<AwsConfig>(exported.kind.value);
    const auto& type = exported.dependency.export_type.value;
    const auto* file = std::get_if<std::string>(&type);
    // A string alternative is the name of one file to take from the zip: "out.csv" gives
    // ExportZipSingleFile{"out.csv"}. ZipAllFiles exports every file, and whatever remains is
    // exported raw, so a new export type needs its own branch before the last one.
    const builders::ExportShape shape =
        file != nullptr ? builders::ExportShape{builders::ExportZipSingleFile{*file}}
        : std::holds_alternative<ExportType::ZipAllFiles>(type)
            ? builders::ExportShape{builders::ExportZipAllFiles{}}
            : builders::ExportShape{builders::ExportRaw{}};
    builders::add_export_connector(
        header(), builders::AwsStore{aws.bucket, aws.region, aws.object_key},
        &exported.credentials_dependency, exported.dependency.name, shape,
        exported.specification_id, elements, protocols, nodes, builders::V6_EXPORT_RULES);
  }

  void lower(const DatasetSinkComputationNode& sink) {
    // The shared builder gets a default profile, so the settings held by this Lowering have no
    // effect on dataset sinks.
    builders::add_computation(header(), sink, elements, protocols, nodes, ds::VersionProfile{});
  }
};

}  // namespace

void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, const NodeCompilerSettings& settings) {
  // Lives for this call only; the results reach the caller through the `elements` reference it
  // holds.
  Lowering lowering{node, elements, enclave_specifications, nodes, settings};
  std::visit(lowering, node.kind.value);
}

}  // namespace tzr::data_science::v6::shared
