/*
 * Builds the permission list a participant starts with: seven fixed grants, then those the two
 * room flags add. The flags act independently, so the list holds 7 entries with neither, 8 with
 * development only, 9 with interactive only and 10 with both.
 */
#include "tzr/data_science/shared/node_ids.hpp"

namespace tzr::data_science::shared {
std::vector<proto::data_room::Permission> get_basic_permissions(bool enable_development,
                                                                bool interactive) {
  namespace dr = proto::data_room;
  std::vector<dr::Permission> permissions = {
      {dr::RetrieveDataRoomStatusPermission{}}, {dr::RetrieveAuditLogPermission{}},
      {dr::RetrieveDataRoomPermission{}},       {dr::RetrievePublishedDatasetsPermission{}},
      {dr::DryRunPermission{}},                 {dr::CasAuxiliaryStatePermission{}},
      {dr::ReadAuxiliaryStatePermission{}},
  };
  if (enable_development) permissions.push_back({dr::ExecuteDevelopmentComputePermission{}});
  // Merging a commit takes both grants, so they are added as a pair.
  if (interactive) {
    permissions.push_back({dr::GenerateMergeSignaturePermission{}});
    permissions.push_back({dr::MergeConfigurationCommitPermission{}});
  }
  return permissions;
}

}  // namespace tzr::data_science::shared
