/*
 * Converts v1 rooms and commits to v2 by moving their contents across, node by node. Room and
 * commit both end in the same node conversion, which sends leaves and computations to their own
 * overloads. Only table leaves change in substance: each column gains a validation derived from
 * its data format. Inputs are taken by value and emptied along the way.
 */
#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/v2/data_room.hpp"

namespace tzr::data_science::v2 {

namespace {

// String leaves the switch and shares the final return, which also covers a value outside the
// enum. With no default label, compilers can warn when a new column type is not handled.
validation_config::v0::FormatType format_of(shared::ColumnDataType type) {
  using validation_config::v0::FormatType;
  switch (type) {
    case shared::ColumnDataType::Integer:
      return FormatType::Integer;
    case shared::ColumnDataType::Float:
      return FormatType::Float;
    case shared::ColumnDataType::String:
      break;
  }
  return FormatType::String;
}

}  // namespace

LeafNodeV2 upgrade(shared::LeafNode leaf) {
  if (std::holds_alternative<RawLeafNode>(leaf.kind.value)) {
    return LeafNodeV2{.is_required = leaf.is_required, .kind = {RawLeafNode{}}};
  }
  auto& table = std::get<shared::TableLeafNode>(leaf.kind.value);
  TableLeafNodeV2 converted{
      .columns = {},
      // Upgraded tables name no specifications; compiling them needs new ones.
      .validation_node = ValidationNodeV2{.static_content_specification_id = "NOT_SPECIFIED",
                                          .python_specification_id = "NOT_SPECIFIED",
                                          .validation = {},
                                          .drop_invalid_rows = std::nullopt}};
  converted.columns.reserve(table.columns.size());
  for (auto& column : table.columns) {
    // Copies the column name, which must happen before the push below moves it. A nullable integer
    // column "age" becomes a rule named "age" with format Integer and allow_null true, without
    // hashing or range.
    ColumnValidationV0 validation{.name = column.name,
                                  .format_type = format_of(column.data_format.data_type),
                                  .allow_null = column.data_format.is_nullable,
                                  .hash_with = std::nullopt,
                                  .in_range = std::nullopt};
    converted.columns.push_back(TableLeafNodeColumnV2{.name = std::move(column.name),
                                                      .data_format = column.data_format,
                                                      .validation = std::move(validation)});
  }
  return LeafNodeV2{.is_required = leaf.is_required, .kind = {std::move(converted)}};
}

namespace {

ComputationNodeV2 upgrade(shared::ComputationNode computation) {
  // Each earlier kind is moved in unchanged, so it must also be an alternative of
  // ComputationNodeKindV2; otherwise this doesn't compile.
  return std::visit(
      [](auto&& kind) { return ComputationNodeV2{.kind = {std::move(kind)}}; },
      std::move(computation.kind.value));
}

}  // namespace

// The id is kept, so dependencies and permissions that name this node still find it.
NodeV2 upgrade(shared::Node node) {
  NodeV2 out{.id = std::move(node.id), .name = std::move(node.name), .kind = {}};
  if (auto* leaf = std::get_if<shared::LeafNode>(&node.kind.value)) {
    out.kind.value = upgrade(std::move(*leaf));
  } else {
    out.kind.value = upgrade(std::move(std::get<shared::ComputationNode>(node.kind.value)));
  }
  return out;
}

DataScienceCommitV2 upgrade(v1::DataScienceCommitV1 commit) {
  return shared::upgrade_commit<DataScienceCommitV2>(
      std::move(commit), [](v1::DataScienceCommitV1::Kind kind) {
        // Picks the change by position, so this relies on the node-adding commit being the first
        // alternative; std::get throws if another one is held.
        auto& change = std::get<0>(kind.value);
        return DataScienceCommitKindV2{AddComputationCommitV2{
            .node = upgrade(std::move(change.node)),
            .analysts = std::move(change.analysts),
            .enclave_specifications = std::move(change.enclave_specifications)}};
      });
}

DataScienceDataRoomV2 Version::upgrade(v1::DataScienceDataRoomV1 room) {
  // The lambdas write v2::upgrade in full because inside this member the plain name finds
  // Version::upgrade, which hides the namespace's overloads.
  return shared::upgrade_room<DataScienceDataRoomV2>(
      std::move(room),
      [](shared::DataScienceDataRoomConfiguration configuration) {
        // The four new switches start off.
        return shared::carry_configuration<DataScienceDataRoomConfigurationV2>(
            std::move(configuration), [](shared::Node node) { return v2::upgrade(std::move(node)); });
      },
      [](v1::DataScienceCommitV1 commit) { return v2::upgrade(std::move(commit)); });
}

}  // namespace tzr::data_science::v2
