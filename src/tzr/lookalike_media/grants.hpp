#pragma once
// The grants of every lookalike room: the role flags and the table of what
// each role may do, in the order the role lists get it. The compute versions
// v1 to v3 hand the table over as it stands; the rooms before them (compute
// v0, legacy v0 to v2) adjust a few rows (their profiles, early/compiler.hpp).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/permissions.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::lookalike_media::grants {

namespace dr = proto::data_room;

// Role flags in the order advertiser, publisher, observer, agency.
constexpr unsigned ADVERTISER = 1U << 0;
constexpr unsigned PUBLISHER = 1U << 1;
constexpr unsigned OBSERVER = 1U << 2;
constexpr unsigned AGENCY = 1U << 3;
constexpr unsigned ALL_ROLES = ADVERTISER | PUBLISHER | OBSERVER | AGENCY;

inline media::PermissionEntry grant(dr::Permission permission, unsigned roles) {
  return media::PermissionEntry{.permission = std::move(permission),
                                .roles = {.advertiser = (roles & ADVERTISER) != 0,
                                          .publisher = (roles & PUBLISHER) != 0,
                                          .observer = (roles & OBSERVER) != 0,
                                          .agency = (roles & AGENCY) != 0}};
}

enum class Grant { RetrieveDataRoom, RetrievePublishedDatasets, UpdateStatus, Execute, Retrieve, Leaf };

struct TableRow {
  Grant grant;
  std::string_view node;
  unsigned roles;
};

// What each role may do in every room, in the order the role lists get it.
inline constexpr TableRow kPermissionTable[] = {
    {Grant::RetrieveDataRoom, "", ALL_ROLES},
    {Grant::RetrievePublishedDatasets, "", ALL_ROLES},
    {Grant::UpdateStatus, "", ADVERTISER | PUBLISHER | AGENCY},
    {Grant::Execute, "consentless_overlap_insights", ALL_ROLES},
    {Grant::Retrieve, "consentless_overlap_insights", ALL_ROLES},
    {Grant::Execute, "compute_audience_sizes", ALL_ROLES},
    {Grant::Retrieve, "compute_audience_sizes", ADVERTISER | AGENCY},
    {Grant::Execute, "modelled_audience_insights", ADVERTISER | AGENCY},
    {Grant::Retrieve, "modelled_audience_insights", ADVERTISER | AGENCY},
    {Grant::Execute, "view_activated_audiences", ADVERTISER | AGENCY},
    {Grant::Retrieve, "view_activated_audiences", ADVERTISER | AGENCY},
    {Grant::Execute, "modelled_audience_insights_view", PUBLISHER},
    {Grant::Retrieve, "modelled_audience_insights_view", PUBLISHER},
    {Grant::Execute, "get_lookalike_audience", PUBLISHER},
    {Grant::Retrieve, "get_lookalike_audience", PUBLISHER},
    {Grant::Execute, "view_published_activated_audiences", PUBLISHER},
    {Grant::Retrieve, "view_published_activated_audiences", PUBLISHER},
    {Grant::Leaf, "activated_audiences.json", ADVERTISER | AGENCY},
    {Grant::Leaf, "audiences", ADVERTISER},
    {Grant::Execute, "audiences_validation_report", ADVERTISER},
    {Grant::Retrieve, "audiences_validation_report", ADVERTISER},
    {Grant::Leaf, "matching", PUBLISHER},
    {Grant::Leaf, "segments", PUBLISHER},
    {Grant::Leaf, "demographics", PUBLISHER},
    {Grant::Leaf, "embeddings", PUBLISHER},
    {Grant::Execute, "ingest_audiences_report", ADVERTISER | AGENCY},
    {Grant::Retrieve, "ingest_audiences_report", ADVERTISER | AGENCY},
};

inline dr::Permission permission_of(const TableRow& row) {
  switch (row.grant) {
    case Grant::RetrieveDataRoom:
      return {dr::RetrieveDataRoomPermission{}};
    case Grant::RetrievePublishedDatasets:
      return {dr::RetrievePublishedDatasetsPermission{}};
    case Grant::UpdateStatus:
      return {dr::UpdateDataRoomStatusPermission{}};
    case Grant::Execute:
      return media::P::execute_compute(std::string(row.node));
    case Grant::Retrieve:
      return media::P::retrieve_compute_result(std::string(row.node));
    case Grant::Leaf:
      return media::P::leaf_crud(std::string(row.node));
  }
  throw CompileError("unreachable grant");
}

// The two grants every lookalike room switches: the audit log for all
// roles, development computations for the publisher; each a call of its own.
inline void add_switched_grants(media::CompilerState& state, bool audit_log, bool dev_computations) {
  if (audit_log) state.add_permissions({grant({dr::RetrieveAuditLogPermission{}}, ALL_ROLES)});
  if (dev_computations) {
    state.add_permissions({grant({dr::ExecuteDevelopmentComputePermission{}}, PUBLISHER)});
  }
}

}  // namespace tzr::lookalike_media::grants
