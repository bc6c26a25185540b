/*
 * Lowers V2 nodes into enclave elements and extends a participant's grants to the validation
 * reports of their tables. A node enters through add_node_configuration_elements, which sends
 * tables and SQLite to the local helpers and the other supported computations to the shared
 * builders. Elements are appended to one list that the caller owns, and they refer to each other
 * by ids made from the node id and a suffix. The id helpers and the builders must therefore agree
 * on those suffixes. Permissions depend on order too: the report grants are added to a user
 * element that has to be in the list already.
 */
#include "tzr/data_science/v2/node_compiler.hpp"

#include <unordered_set>
#include <utility>

#include "tzr/data_science/shared/computation_builders.hpp"
#include "tzr/validation/v0/validation.hpp"

namespace tzr::data_science::v2 {

namespace dr = proto::data_room;
namespace sql = proto::workers::sql;
namespace container = proto::workers::container;
using shared::NodeHeader;

namespace {

// Returns null both for a computation and for a raw leaf, so callers need a single test. The
// pointer points into the node and lives no longer than it does.
const TableLeafNodeV2* table_of(const NodeV2& node) {
  const auto* leaf = std::get_if<LeafNodeV2>(&node.kind.value);
  return leaf == nullptr ? nullptr : std::get_if<TableLeafNodeV2>(&leaf->kind.value);
}

// Gives the suffix of the element that stands for a node when others depend on it or are granted
// access to it. For a table "t1" that is "t1_validation_check", not the uploaded "t1_leaf", so
// dependents wait on the validation. Raw leaves, SQL, S3 sinks and post keep the bare id.
std::string_view suffix_of(const NodeV2& node, bool for_permissions) {
  if (const auto* leaf = std::get_if<LeafNodeV2>(&node.kind.value)) {
    return std::holds_alternative<TableLeafNodeV2>(leaf->kind.value) ? "_validation_check" : "";
  }
  const auto& kind = std::get<ComputationNodeV2>(node.kind.value).kind.value;
  if (std::holds_alternative<SqliteComputationNode>(kind) ||
      std::holds_alternative<ScriptingComputationNode>(kind) ||
      std::holds_alternative<SyntheticDataComputationNode>(kind)) {
    return "_container";
  }
  if (std::holds_alternative<MatchingComputationNode>(kind)) {
    // The only kind whose two ids differ: for a node "m", dependents use "m_match_node" while
    // permissions name "m_match_filter_node".
    return for_permissions ? "_match_filter_node" : "_match_node";
  }
  return "";  // sql, s3 sink, post
}

// Turns one table into its data leaf plus the validation nodes that read it. The leaf is appended
// before the specification lookup, so after a CompileError the list already holds it and should
// not be used further.
void add_table_leaf(const NodeV2& node, const LeafNodeV2& leaf, const TableLeafNodeV2& table,
                    Elements& elements, const WorkerProtocols& protocols) {
  // Must match get_enclave_leaf_node_id_from_node, which tells callers where a table's data goes.
  const std::string leaf_id = node.id + "_leaf";
  elements.push_back(shared::make_leaf_element(leaf_id, node.name + "_leaf", leaf.is_required));
  const auto& validation = table.validation_node;
  const auto found = protocols.find(validation.python_specification_id);
  if (found == protocols.end()) {
    throw CompileError("No python enclave specification found for '" +
                       validation.python_specification_id + "'");
  }
  // Column rules are collected in table order, next to the table-wide rule. The columns'
  // data_format is not consulted here, so only each column's validation record decides what is
  // checked.
  validation_config::v0::ValidationConfigV0 config{.columns = {}, .table = validation.validation};
  config.columns.reserve(table.columns.size());
  for (const auto& column : table.columns) config.columns.push_back(column.validation);
  // The static content runs with the Python specification's protocol: only
  // the Python specification is looked up.
  const validation_config::v0::ValidationConfig validation_config{std::move(config)};
  validation::v0::add_nodes_for_validation(
      elements, {.prefix = node.id,
                 .data_node_id = leaf_id,
                 .config = validation_config,
                 .static_content_specification_id = validation.static_content_specification_id,
                 .static_content_protocol = found->second,
                 .python_specification_id = validation.python_specification_id,
                 .python_protocol = found->second});
}

// Appends two elements: a static configuration holding the statement and table mappings, then a
// container that mounts it with every input. For a node named "q" with one input named "sales",
// the command is run-sql-worker --input sales --config q_configuration.
void add_sqlite(const NodeV2& node, const SqliteComputationNode& computation, Elements& elements,
                const WorkerProtocols& protocols, const NodeMapV2& nodes) {
  const std::string& static_spec = computation.static_content_specification_id;
  shared::resolve_specification(protocols, static_spec);
  // One list feeds the configuration, the command, the mounts and the dependencies, which keeps
  // all four in the same order and on the same ids.
  const auto entries = construct_table_dependency_mappings(computation.dependencies, nodes);
  const std::string config_id = node.id + "_configuration";
  const std::string config_name = node.name + "_configuration";
  elements.push_back(shared::make_static_content_element(
      config_id, config_name,
      sql::encode_sql_worker_configuration(
          construct_sql_worker_configuration(computation.statement, std::nullopt, entries)),
      static_spec, protocols));
  shared::resolve_specification(protocols, computation.sqlite_specification_id);

  std::vector<std::string> command = {"run-sql-worker"};
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> dependencies;
  // The input's name serves as mount path and as command argument, while the dependency is given
  // by id. Both checks come before the name is used, because names are free text from the room.
  for (const auto& entry : entries) {
    const std::string& name = shared::find_node(nodes, entry.node_id).name;
    shared::check_mount_path(name, node.id, "dependency name");
    shared::check_command_argument(name, node.id, "dependency name");
    command.insert(command.end(), {"--input", name});
    mounts.push_back(container::MountPoint{.path = name, .dependency = entry.dependency_id});
    dependencies.push_back(entry.dependency_id);
  }
  // The configuration name derives from the node's own name, so it goes through the same checks as
  // the inputs. It is mounted last, after the tables.
  shared::check_mount_path(config_name, node.id, "configuration name");
  shared::check_command_argument(config_name, node.id, "configuration name");
  command.insert(command.end(), {"--config", config_name});
  mounts.push_back(container::MountPoint{.path = config_name, .dependency = config_id});
  dependencies.push_back(config_id);
  // The "_container" suffix has to stay in step with suffix_of, or dependents and permissions
  // would point at an element that doesn't exist.
  elements.push_back(shared::make_worker_element(
      shared::WorkerElement{
          .id = node.id + "_container",
          .node_name = node.name,
          .config = container::encode_container_worker_configuration(
              shared::make_container_configuration(std::move(command), std::move(mounts),
                                                   computation.enable_logs_on_error,
                                                   computation.enable_logs_on_success)),
          .dependencies = std::move(dependencies),
          .output_format = dr::ComputeNodeFormat::Zip,
          .specification_id = computation.sqlite_specification_id},
      protocols));
}

}  // namespace

std::string get_enclave_dependency_node_id_from_node(const NodeV2& node) {
  return node.id + std::string(suffix_of(node, false));
}

std::string get_enclave_dependency_node_id_from_node_permissions(const NodeV2& node) {
  return node.id + std::string(suffix_of(node, true));
}

// Names the element that receives uploaded data: "t1_leaf" for a table "t1", plain "t1" for a raw
// leaf, and nothing for a computation, which takes no upload.
std::optional<std::string> get_enclave_leaf_node_id_from_node(const NodeV2& node) {
  const auto* leaf = std::get_if<LeafNodeV2>(&node.kind.value);
  if (leaf == nullptr) return std::nullopt;
  return std::holds_alternative<TableLeafNodeV2>(leaf->kind.value) ? node.id + "_leaf" : node.id;
}

// An unknown id and a computation node both give nullopt, so a caller can't tell them apart by the
// result.
std::optional<std::string> get_enclave_leaf_node_id(const std::string& id, const NodeMapV2& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return get_enclave_leaf_node_id_from_node(it->second);
}

// Unlike the leaf lookup above, an unknown id throws here.
std::string get_dependency_node_name(const std::string& id, const NodeMapV2& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) throw CompileError("Node not found");
  return it->second.name;
}

std::vector<TableDependencyEntry> construct_table_dependency_mappings(
    const std::vector<TableMapping>& mappings, const NodeMapV2& nodes) {
  std::vector<TableDependencyEntry> entries;
  entries.reserve(mappings.size());
  for (const auto& mapping : mappings) {
    std::string dependency = shared::resolve_dependency(nodes, mapping.node_id);
    // The initializers run in written order, so dependency_id copies the string before the mapping
    // moves it away. Swapping the two would leave dependency_id with a moved-from value.
    entries.push_back(TableDependencyEntry{
        .node_id = mapping.node_id,
        .dependency_id = dependency,
        .mapping = sql::TableDependencyMapping{.table = mapping.table_name,
                                               .dependency = std::move(dependency)}});
  }
  return entries;
}

sql::SqlWorkerConfiguration construct_sql_worker_configuration(
    const std::string& statement, const std::optional<shared::SqlNodePrivacyFilter>& privacy_filter,
    const std::vector<TableDependencyEntry>& entries) {
  sql::SqlComputation computation{.statement = statement};
  // Without a filter the field stays unset, as SQLite nodes always have it. With one, a count of
  // -1 would be sent as 18446744073709551615.
  if (privacy_filter) {
    // The signed count travels in the unsigned wire field with the same bits.
    computation.privacy_filter = sql::PrivacyFilter{
        .minimum_rows_count = static_cast<std::uint64_t>(privacy_filter->minimum_rows_count)};
  }
  computation.table_dependency_mappings.reserve(entries.size());
  for (const auto& entry : entries) computation.table_dependency_mappings.push_back(entry.mapping);
  return sql::SqlWorkerConfiguration{.configuration = std::move(computation)};
}

void add_node_configuration_elements(const NodeV2& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMapV2& nodes) {
  if (const auto* leaf = std::get_if<LeafNodeV2>(&node.kind.value)) {
    if (const auto* table = std::get_if<TableLeafNodeV2>(&leaf->kind.value)) {
      add_table_leaf(node, *leaf, *table, elements, protocols);
    } else {
      // A raw leaf has no validation, so its single element keeps the node's id and name without a
      // suffix.
      elements.push_back(shared::make_leaf_element(node.id, node.name, leaf->is_required));
    }
    return;
  }
  const NodeHeader header{node.id, node.name};
  std::visit(
      [&](const auto& computation) {
        using T = std::decay_t<decltype(computation)>;
        if constexpr (std::is_same_v<T, SqliteComputationNode>) {
          add_sqlite(node, computation, elements, protocols, nodes);
        } else if constexpr (std::is_same_v<T, PostComputationNode>) {
          // The kind stays in the model so that such documents can be read, but compiling one
          // fails.
          throw CompileError("Post computation nodes no longer supported");
        } else {
          shared::add_computation(header, computation, elements, protocols, nodes,
                                  shared::S3RegionRule::RequiredForAws);
        }
      },
      std::get<ComputationNodeV2>(node.kind.value).kind.value);
}

void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<dr::Permission> basic_permissions,
    Elements& elements, const NodeMapV2& nodes) {
  shared::add_participant_permission_configuration_elements(participant,
                                                            std::move(basic_permissions),
                                                            elements, nodes);
  // Has to follow the shared call, which appends the user element that this one searches for.
  add_permissions_for_validation_report(participant, elements, nodes);
}

// Gives the data owner of each table the right to run its validation report and fetch the result.
// Owning "t1" adds both grants on "t1_validation_report", behind the permissions the user already
// has.
void add_permissions_for_validation_report(const Participant& participant, Elements& elements,
                                           const NodeMapV2& nodes) {
  // The latest element of this user is the one just appended.
  std::vector<dr::Permission>* permissions = nullptr;
  // Searches from the back by email, so an earlier element for the same user is left alone. The
  // pointer stays valid below because only the permission list grows, not elements.
  for (auto it = elements.rbegin(); it != elements.rend() && permissions == nullptr; ++it) {
    auto* user = std::get_if<dr::UserPermission>(&it->element);
    if (user != nullptr && user->email == participant.user) permissions = &user->permissions;
  }
  if (permissions == nullptr) return;
  for (const auto& entry : participant.permissions) {
    const auto* owner = std::get_if<shared::DataOwnerPermission>(&entry.value);
    if (owner == nullptr) continue;
    const auto it = nodes.find(owner->node_id);
    // Raw leaves have no validation report, and ids not in the map are passed over without an
    // error.
    if (it == nodes.end() || table_of(it->second) == nullptr) continue;
    const std::string report = owner->node_id + "_validation_report";
    permissions->push_back({dr::RetrieveComputeResultPermission{.compute_node_id = report}});
    permissions->push_back({dr::ExecuteComputePermission{.compute_node_id = report}});
  }
}

}  // namespace tzr::data_science::v2
