#pragma once
// Leaves: a raw leaf is one leaf element; a table leaf is its "_leaf" element
// followed by what checks the table: a SQL schema check (v0/v1 tables) or the
// validation pipeline of the version's profile (tables with column
// validations), which also reads the call's force-Spark setting.

#include <stdexcept>
#include <utility>

#include "tzr/data_science/builders/common.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_leaf(const NodeHeader& node, bool is_required, const RawLeafNode&, Elements& elements,
              const WorkerProtocols&, const NodeMapT&, const VersionProfile&,
              const CompileSettings&) {
  add_leaf_element(elements, node.id, node.name, is_required);
}

void add_table_leaf(const NodeHeader& node, bool is_required, const TableLeafNode& table,
                    Elements& elements, const WorkerProtocols& protocols);
void add_table_leaf(const NodeHeader& node, bool is_required, const TableLeafNodeV2& table,
                    Elements& elements, const WorkerProtocols& protocols,
                    const VersionProfile& profile, const CompileSettings& settings);

template <class NodeMapT>
void add_leaf(const NodeHeader& node, bool is_required, const TableLeafNode& table,
              Elements& elements, const WorkerProtocols& protocols, const NodeMapT&,
              const VersionProfile&, const CompileSettings&) {
  add_table_leaf(node, is_required, table, elements, protocols);
}
template <class NodeMapT>
void add_leaf(const NodeHeader& node, bool is_required, const TableLeafNodeV2& table,
              Elements& elements, const WorkerProtocols& protocols, const NodeMapT&,
              const VersionProfile& profile, const CompileSettings& settings) {
  add_table_leaf(node, is_required, table, elements, protocols, profile, settings);
}

}  // namespace tzr::data_science::shared::builders
