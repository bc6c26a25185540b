/*
 * Translates V9 connector records into the views that the shared connector builders take. Each
 * add_computation reduces the store kind with store_of, exports also reduce their export type with
 * shape_of, and add_import_connector or add_export_connector then does the lookups, encoding and
 * appending. The views hold references into the record, so it must outlive the builder call.
 */
#pragma once
// The V9 connector records as the connector builders see them: the store of
// the kind, the credentials (a node of the room, or for exports the
// platform's), and the shape of an export. Dataset sinks are lowered from
// their shared record (dataset_sink.hpp).

#include <string>
#include <variant>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/builders/connectors.hpp"
#include "tzr/data_science/builders/dataset_sink.hpp"
#include "tzr/data_science/node_models/v9_to_v13/model.hpp"

namespace tzr::data_science::shared::builders {

template <FixedName Name>
ConnectorStore store_of(const v9::shared::ConnectorKindV9<Name>& kind) {
  return std::visit(
      [](const auto& store) -> ConnectorStore {
        using T = std::decay_t<decltype(store)>;
        if constexpr (std::is_same_v<T, v9::shared::AwsConfig>) {
          return AwsStore{
              .bucket = store.bucket, .region = store.region, .object_key = store.object_key};
        } else if constexpr (std::is_same_v<T, v9::shared::GcsConfig>) {
          // The key stays optional here; the builder refuses a missing one only where the upload
          // or fetch needs it.
          return GcsStore{.bucket = store.bucket, .object_key = store.object_key};
        } else {
          // Every remaining alternative lands here, so a new store kind needs its own branch
          // above.
          return AzureStore{};
        }
      },
      kind.value);
}

inline ExportShape shape_of(const v6::shared::ExportType& type) {
  if (const auto* file = std::get_if<std::string>(&type.value)) {
    return ExportZipSingleFile{.file_name = *file};
  }
  // The string was tested first: a type holding "a.csv" selects that one zip entry, and anything
  // neither string nor Raw means all entries.
  if (std::holds_alternative<v6::shared::ExportType::Raw>(type.value)) return ExportRaw{};
  return ExportZipAllFiles{};
}

template <class NodeMapT>
void add_computation(const NodeHeader& node, const v9::shared::ImportConnectorNodeV9& connector,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile&) {
  add_import_connector(node, store_of(connector.kind), connector.credentials_dependency,
                       connector.specification_id, elements, protocols, nodes);
}

template <class NodeMapT>
void add_computation(const NodeHeader& node, const v9::shared::ExportConnectorNodeV9& connector,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile&) {
  // Null when the credentials are not a node id, which the builder takes as the platform's
  // credentials.
  const auto* user = std::get_if<std::string>(&connector.credentials_dependency.value);
  add_export_connector(node, store_of(connector.kind), user, connector.dependency.name,
                       shape_of(connector.dependency.export_type), connector.specification_id,
                       elements, protocols, nodes, V9_EXPORT_RULES);
}

}  // namespace tzr::data_science::shared::builders
