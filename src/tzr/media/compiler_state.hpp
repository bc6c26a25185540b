#pragma once
// The state a media room compiler builds a low-level room in (media insights
// v5 and the audience builder generations share it): the two enclaves' ids
// and protocols, the room's configuration elements in the order they are
// added, one permission list per role, the container nodes that get debug
// companions, and views of what is being compiled. It lives for one compile
// call; the views refer to values the caller owns and that outlive it.
//
// Roles are always in the order advertiser, publisher, observer, agency,
// data partner, model-quality user: the order of the role flags of
// `add_permissions` and of the user-permission elements a compile step makes.
// No builder checks whether an element with the same id exists already.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/media/features.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/permission.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::media {

using proto::data_room::Permission;

// The id of an enclave's attestation element, which its nodes name.
std::string attestation_id_of(const EnclaveSpecificationV0& specification);

struct Roles {
  bool advertiser = false;
  bool publisher = false;
  bool observer = false;
  bool agency = false;
  bool data_partner = false;
  bool model_quality = false;
};

// One grant: a permission and the roles that receive a copy of it.
struct PermissionEntry {
  Permission permission;
  Roles roles;
};

enum class Enclave { Driver, Python };

struct CompilerState {
  CompilerState(const std::vector<std::string>& features, const ConsumerRequirements& consumes,
                const EnclaveSpecificationV0& driver, const EnclaveSpecificationV0& python);
  // For rooms that keep their requirements in another form (lookalike rooms):
  // `consumes` is then null.
  CompilerState(const std::vector<std::string>& features, const EnclaveSpecificationV0& driver,
                const EnclaveSpecificationV0& python);

  std::string driver_attestation_id;
  std::string python_attestation_id;
  elements::Elements elements;
  std::vector<Permission> advertiser_permissions;
  std::vector<Permission> publisher_permissions;
  std::vector<Permission> observer_permissions;
  std::vector<Permission> agency_permissions;
  std::vector<Permission> data_partner_permissions;
  std::vector<Permission> model_quality_permissions;
  std::vector<std::string> container_node_names;
  const ConsumerRequirements* consumes;
  const std::vector<std::string>* features;
  std::uint32_t driver_worker_protocol;
  std::uint32_t python_worker_protocol;

  // A compile that writes its room as it is built sets `writer`: each
  // grant is then encoded once, as an occurrence of
  // UserPermission.permissions, and its bytes appended to the list of every
  // role that receives it (`encoded_grants`, in role order); the role lists
  // of values above stay empty. `write_out` encodes the elements added since
  // its last call and drops their contents; each keeps its id, so that
  // builders still find earlier elements by id.
  proto::data_room::DataRoomWriter* writer = nullptr;
  std::array<proto::Bytes, 6> encoded_grants{};
  void write_out();
  // With a writer: an element the caller encodes in place (`size` bytes of
  // its fields, written by `write(w, id)`), after those added before it; the
  // list keeps its id, which the writer is given as a view so that the
  // caller needs no copy of it.
  template <class Write>
  void write_element(std::string id, std::size_t size, Write&& write) {
    write_element_with(std::move(id),
                       [&](proto::data_room::DataRoomWriter& out, std::string_view kept) {
                         out.append_in_place(size, [&](proto::Writer& w) { write(w, kept); });
                       });
  }
  // The same for an element writer that takes the room writer itself
  // (the shared ones in elements/written.hpp): `write(writer, id)`.
  template <class Write>
  void write_element_with(std::string id, Write&& write) {
    write_out();
    write(*writer, std::string_view(id));
    elements.emplace_back().id = std::move(id);
    written_ = elements.size();
  }

  // Runs `build`, which adds elements through the shared element builders
  // (the validation pipelines): with a writer, those are written from their
  // parts as they are added (elements/written.hpp), not built as values and
  // encoded at the next write_out.
  template <class Build>
  void with_written_elements(Build&& build) {
    if (writer == nullptr) {
      build();
      return;
    }
    write_out();
    elements::WrittenElements written(elements, *writer);
    build();
    written.write_out();
    written_ = elements.size();
  }

  Features feature_list() const { return *features; }

  // The request that validates the dataset of leaf `dataset` with this
  // room's driver and Python enclaves, its nodes named after the dataset;
  // the caller sets the run flags its generation reads. `config` must
  // outlive the request.
  validation::shared::ValidationRequest validation_request(
      std::string_view dataset, const validation_config::v0::ValidationConfig& config) const {
    return {.prefix = dataset,
            .data_node_id = dataset,
            .config = config,
            .static_content_specification_id = driver_attestation_id,
            .static_content_protocol = driver_worker_protocol,
            .python_specification_id = python_attestation_id,
            .python_protocol = python_worker_protocol};
  }

  // A branch node run in one of the two enclaves, with no rate limit.
  void add_branch_node(std::string id, proto::Bytes config, std::vector<std::string> dependencies,
                       proto::data_room::ComputeNodeFormat output_format, Enclave enclave);
  // A driver node that publishes `content` unchanged (run scripts, script
  // packages, configuration files that containers mount).
  void add_static_node(std::string id, proto::Bytes content);
  // Debug companions of a container node U: "U_log" and "U_timer_report"
  // copy U's container log or timer report to their output; a missing file
  // gives an empty output, not a failure.
  void add_container_log_node(const std::string& upstream);
  void add_timer_report_node(const std::string& upstream);
  // For every recorded container node, in order: its log, then its timer report.
  void add_debug_companions();
  // The required parameters "generate_audience.json" and "lal_audience.json".
  void add_parameter_nodes();
  // Appends each entry's permission to the list of every role it names, entry
  // by entry; nothing is deduplicated. With a writer, to the encoded lists.
  void add_permissions(std::vector<PermissionEntry> entries);

 private:
  void add_encoded_permissions(const std::vector<PermissionEntry>& entries);
  std::size_t written_ = 0;  // elements already handed to the writer
};

// A compiler of one version: the shared state and the compute record it reads.
template <class Compute>
struct Compiler : CompilerState {
  Compiler(const Compute& compute_record, const std::vector<std::string>& features,
           const ConsumerRequirements& consumes)
      : CompilerState(features, consumes, compute_record.driver_enclave_specification,
                      compute_record.python_enclave_specification),
        compute(&compute_record) {}
  const Compute* compute;
};

// Data labs have one grantee, the lab's publisher.
struct PublisherPermissions {
  std::vector<Permission> publisher_permissions;
  void add_permissions(std::vector<Permission> permissions) {
    for (auto& p : permissions) publisher_permissions.push_back(std::move(p));
  }
};

}  // namespace tzr::media
