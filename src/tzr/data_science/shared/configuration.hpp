#pragma once
// Lowering a v0/v1 room configuration: attestation elements, node elements,
// the authentication element and the participants' elements, in that order,
// and the DataRoom that holds them.

#include <optional>
#include <string>

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::data_science::shared {

struct CompiledConfiguration {
  proto::data_room::DataRoom data_room;
  NodeMap nodes;
  WorkerProtocols protocols;
};

CompiledConfiguration compile_configuration(const DataScienceDataRoomConfiguration& configuration,
                                            bool interactive);

// The element "authentication_method": the room's root certificate, and its
// DCR secret id when the room has one ("Failed to decode dcr secret id: ...").
proto::data_room::ConfigurationElement make_authentication_element(
    const std::string& root_certificate_pem, const std::optional<std::string>& dcr_secret_id_base64);

proto::data_room::GovernanceProtocol make_governance_protocol(bool interactive);

// Add modifications for `added`, then change modifications for `changed`.
std::vector<proto::data_room::ConfigurationModification> make_modifications(Elements added,
                                                                           Elements changed);

}  // namespace tzr::data_science::shared
