// The step from v8 into v9: every node of the V6 model moves to the V9
// model, the kind of the same name holding the same values.

#include "tzr/data_science/shared/upgrade.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/node_upgrade.hpp"

namespace tzr::data_science::v9 {

namespace {

namespace v6s = v6::shared;
using namespace shared;

ScriptingComputationNodeV9 to_v9(v6s::ScriptingComputationNode scripting) {
  ScriptingLanguageV9 language{ScriptingLanguageV9::R{}};
  if (scripting.scripting_language == data_science::shared::ScriptingLanguage::Python) {
    language.value = PythonOptions{.custom_virtual_environment_id = std::nullopt};
  }
  return ScriptingComputationNodeV9{
      .static_content_specification_id = std::move(scripting.static_content_specification_id),
      .scripting_specification_id = std::move(scripting.scripting_specification_id),
      .scripting_language = std::move(language),
      .output = std::move(scripting.output),
      .main_script = std::move(scripting.main_script),
      .additional_scripts = std::move(scripting.additional_scripts),
      .dependencies = std::move(scripting.dependencies),
      .enable_logs_on_error = scripting.enable_logs_on_error,
      .enable_logs_on_success = scripting.enable_logs_on_success,
      .minimum_container_memory_size = scripting.minimum_container_memory_size,
      .extra_chunk_cache_size_to_available_memory_ratio =
          scripting.extra_chunk_cache_size_to_available_memory_ratio};
}

ImportConnectorNodeV9 to_v9(v6s::ImportConnectorNode connector) {
  return ImportConnectorNodeV9{
      .kind = {std::get<AwsConfig>(std::move(connector.kind.value))},
      .credentials_dependency = std::move(connector.credentials_dependency),
      .specification_id = std::move(connector.specification_id)};
}

// The V6 credentials are always a node of the room: the user's.
ExportConnectorNodeV9 to_v9(v6s::ExportConnectorNode connector) {
  return ExportConnectorNodeV9{
      .kind = {std::get<AwsConfig>(std::move(connector.kind.value))},
      .credentials_dependency = {std::move(connector.credentials_dependency)},
      .specification_id = std::move(connector.specification_id),
      .dependency = std::move(connector.dependency)};
}

// Every other kind's record is the same in both models.
template <class Kind>
Kind to_v9(Kind kind) {
  return kind;
}

// The V2 and V6 models share their leaves and the records of the kinds they
// share, so a node of either moves to V9 the same way: the leaf as it is,
// each computation kind through to_v9.
template <class Node, class Computation>
NodeV9 node_to_v9(Node node) {
  NodeV9 out{.id = std::move(node.id), .name = std::move(node.name), .kind = {}};
  if (auto* leaf = std::get_if<LeafNodeV2>(&node.kind.value)) {
    out.kind.value = std::move(*leaf);
    return out;
  }
  out.kind.value =
      std::visit([](auto&& kind) { return ComputationNodeV9{.kind = {to_v9(std::move(kind))}}; },
                 std::move(std::get<Computation>(node.kind.value).kind.value));
  return out;
}

NodeV9 to_v9(v6s::NodeV6 node) {
  return node_to_v9<v6s::NodeV6, v6s::ComputationNodeV6>(std::move(node));
}

}  // namespace

NodeV9 upgrade_node(v6s::NodeV6 node) { return to_v9(std::move(node)); }

NodeV9 upgrade_node(v2::NodeV2 node) {
  return node_to_v9<v2::NodeV2, v2::ComputationNodeV2>(std::move(node));
}

// A v1 leaf takes the step into v2; its computation kinds are records of the
// later models too.
NodeV9 upgrade_node(data_science::shared::Node node) {
  NodeV9 out{.id = std::move(node.id), .name = std::move(node.name), .kind = {}};
  if (auto* leaf = std::get_if<data_science::shared::LeafNode>(&node.kind.value)) {
    out.kind.value = v2::upgrade(std::move(*leaf));
    return out;
  }
  auto& computation = std::get<data_science::shared::ComputationNode>(node.kind.value);
  out.kind.value =
      std::visit([](auto&& kind) { return ComputationNodeV9{.kind = {to_v9(std::move(kind))}}; },
                 std::move(computation.kind.value));
  return out;
}

DataScienceDataRoomV9 Version::upgrade(v8::DataScienceDataRoomV8 room) {
  return ds::upgrade_room<DataScienceDataRoomV9>(
      std::move(room),
      [](v8::DataScienceDataRoomConfigurationV8 configuration) {
        // The force-Spark switch is not carried: it starts off.
        return ds::carry_configuration<DataScienceDataRoomConfigurationV9, v8::ForceSparkValidation>(
            std::move(configuration),
            [](v6::shared::NodeV6 node) { return to_v9(std::move(node)); });
      },
      [](v8::DataScienceCommitV8 commit) {
        return ds::upgrade_commit<DataScienceCommitV9>(
            std::move(commit), [](v8::DataScienceCommitV8::Kind kind) {
              auto& change = std::get<0>(kind.value);
              return DataScienceCommitKindV9{AddComputationCommitV9{
                  .node = to_v9(std::move(change.node)),
                  .analysts = std::move(change.analysts),
                  .enclave_specifications = std::move(change.enclave_specifications)}};
            });
      });
}

}  // namespace tzr::data_science::v9
