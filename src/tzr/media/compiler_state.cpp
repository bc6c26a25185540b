/*
 * Appends compute nodes and role grants to a room being compiled, in a mode chosen by whether
 * `writer` is set. Without it, nodes and grants are kept as values in `elements` and the six role
 * lists. With it, nodes are encoded as they are added, leaving their ids behind, and grants become
 * bytes in `encoded_grants`. The writer has to be set before the first grant, or grants are split
 * between the two forms.
 */
#include "tzr/media/compiler_state.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/proto/attestation/attestation.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::media {
namespace {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// Copies a file of the upstream container's output to this node's output;
// the trailing "|| :" keeps a missing file from failing the node. Companions
// of one kind differ only in their upstream, so a room's companions share one
// configuration that is re-pointed at each upstream before it is encoded.
class CopyCompanion {
 public:
  CopyCompanion(std::string_view file, std::string_view suffix) : suffix_(suffix) {
    copy_ = "cp /input/upstream/";
    copy_ += file;
    copy_ += " /output/ 2> /dev/null || :";
  }

  // For upstream "train" the log companion is "train_log", which depends on "train". Both branches
  // share the command text; the mount, output path and log flags set here serve only the value
  // branch.
  void add(CompilerState& state, const std::string& upstream) {
    std::string id;
    id.reserve(upstream.size() + suffix_.size());
    id.append(upstream).append(suffix_);
    if (state.writer != nullptr) {
      const std::array<std::string_view, 3> command{"sh", "-c", copy_};
      write_upstream_copy_node(state, std::move(id), command, upstream);
      return;
    }
    // Built at the first companion of a room built as values; a room written
    // as it is built never needs it.
    if (!configuration_.static_image) {
      configuration_.static_image = container::StaticImage{
          .command = {"sh", "-c", copy_},
          .mount_points = {container::MountPoint{.path = "upstream"}},
          .output_path = "/output",
          .enable_logs_on_error = true,
          .enable_logs_on_success = true};
    }
    // The shared configuration may still name the previous upstream. Encoding before this
    // assignment would mount another container's output than the one listed as the dependency.
    configuration_.static_image->mount_points.front().dependency = upstream;
    // Built in place: a braced list would copy the upstream's id twice.
    std::vector<std::string> dependencies;
    dependencies.reserve(1);
    dependencies.push_back(upstream);
    state.add_branch_node(std::move(id),
                          container::encode_container_worker_configuration(configuration_),
                          std::move(dependencies), dr::ComputeNodeFormat::Zip, Enclave::Python);
  }

 private:
  std::string copy_;
  container::ContainerWorkerConfiguration configuration_;
  std::string_view suffix_;
};

CopyCompanion log_companion() { return {"container.log", "_log"}; }
CopyCompanion timer_report_companion() { return {"timer_report.csv", "_timer_report"}; }

}  // namespace

std::string attestation_id_of(const EnclaveSpecificationV0& specification) {
  return "attestation_specification-" + specification.id;
}

// The requirements and features are held by pointer; ids and protocol numbers are copied, so the
// specifications need not outlive this call.
CompilerState::CompilerState(const std::vector<std::string>& feature_list,
                             const ConsumerRequirements& consumer_requirements,
                             const EnclaveSpecificationV0& driver,
                             const EnclaveSpecificationV0& python)
    : driver_attestation_id(attestation_id_of(driver)),
      python_attestation_id(attestation_id_of(python)),
      consumes(&consumer_requirements),
      features(&feature_list),
      driver_worker_protocol(driver.worker_protocol),
      python_worker_protocol(python.worker_protocol) {}

CompilerState::CompilerState(const std::vector<std::string>& feature_list,
                             const EnclaveSpecificationV0& driver,
                             const EnclaveSpecificationV0& python)
    : driver_attestation_id(attestation_id_of(driver)),
      python_attestation_id(attestation_id_of(python)),
      consumes(nullptr),
      features(&feature_list),
      driver_worker_protocol(driver.worker_protocol),
      python_worker_protocol(python.worker_protocol) {}

void CompilerState::add_branch_node(std::string id, proto::Bytes config,
                                    std::vector<std::string> dependencies,
                                    dr::ComputeNodeFormat output_format, Enclave enclave) {
  const bool driver = enclave == Enclave::Driver;
  // Copied before `id` is moved into the element, which leaves `id` unspecified.
  std::string node_name = id;
  elements.push_back(dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{
          .node_name = std::move(node_name),
          .node = dr::ComputeNodeBranch{
              .config = std::move(config),
              .dependencies = std::move(dependencies),
              .output_format = output_format,
              .protocol = dr::ComputeNodeProtocol{.version = driver ? driver_worker_protocol
                                                                    : python_worker_protocol},
              .attestation_specification_id =
                  driver ? driver_attestation_id : python_attestation_id}}});
  write_out();
}

void CompilerState::add_static_node(std::string id, proto::Bytes content) {
  const container::StaticContentConfiguration configuration{
      .kind = container::StaticContent{.content = std::move(content)}};
  // No dependencies: the content travels inside the configuration itself.
  add_branch_node(std::move(id),
                  container::encode_static_content_worker_configuration(configuration), {},
                  dr::ComputeNodeFormat::Raw, Enclave::Driver);
}

void CompilerState::add_container_log_node(const std::string& upstream) {
  log_companion().add(*this, upstream);
}

void CompilerState::add_timer_report_node(const std::string& upstream) {
  timer_report_companion().add(*this, upstream);
}

void CompilerState::add_debug_companions() {
  // Built once so the command and configuration are reused. Names "a" and "b" give a_log,
  // a_timer_report, b_log, b_timer_report.
  CopyCompanion log = log_companion();
  CopyCompanion timer_report = timer_report_companion();
  for (const std::string& name : container_node_names) {
    log.add(*this, name);
    timer_report.add(*this, name);
  }
}

void CompilerState::add_parameter_nodes() {
  for (const char* name : {"generate_audience.json", "lal_audience.json"}) {
    add_parameter_node(*this, name);
  }
}

void CompilerState::write_out() {
  if (writer == nullptr) return;
  // `written_` is the first index not yet handed over: with 5 elements and `written_` at 3,
  // indices 3 and 4 are appended and it ends at 5.
  for (; written_ < elements.size(); ++written_) {
    writer->append(elements[written_]);
    // The slot stays, since erasing it would shift the positions `written_` counts.
    elements[written_].element = {};
  }
}

void CompilerState::add_permissions(std::vector<PermissionEntry> entries) {
  if (writer != nullptr) {
    add_encoded_permissions(entries);
    return;
  }
  // Pairs each flag with its list. The pointers address members of this object, so they stay valid
  // while the lists grow.
  const auto targets_of = [this](const Roles& roles) {
    return std::array<std::pair<bool, std::vector<Permission>*>, 6>{
        {{roles.advertiser, &advertiser_permissions},
         {roles.publisher, &publisher_permissions},
         {roles.observer, &observer_permissions},
         {roles.agency, &agency_permissions},
         {roles.data_partner, &data_partner_permissions},
         {roles.model_quality, &model_quality_permissions}}};
  };
  // Each list grows once per batch: a role list of a large room passes
  // several powers of two, and every growth is a large allocation that
  // moves the whole list.
  std::array<std::size_t, 6> added{};
  for (const PermissionEntry& entry : entries) {
    const auto targets = targets_of(entry.roles);
    // A true flag adds 1, so each count ends as the grants that list will receive.
    for (std::size_t role = 0; role < targets.size(); ++role) added[role] += targets[role].first;
  }
  const auto lists = targets_of(Roles{});
  for (std::size_t role = 0; role < lists.size(); ++role) {
    std::vector<Permission>& list = *lists[role].second;
    // With size 6, capacity 8 and 5 grants to add, 5 > 2 and the list reserves max(11, 16) = 16.
    // Reserving 11 exactly would make many small batches reallocate almost every time.
    if (added[role] > list.capacity() - list.size()) {
      list.reserve(std::max(list.size() + added[role], 2 * list.capacity()));
    }
  }
  for (PermissionEntry& entry : entries) {
    const auto targets = targets_of(entry.roles);
    // The last role that receives the grant takes the entry's own copy.
    std::vector<Permission>* last = nullptr;
    // `last` trails one granted role behind. For advertiser and agency, the advertiser list gets a
    // copy and the agency list the moved original; an entry with no role is dropped.
    for (const auto& [granted, list] : targets) {
      if (!granted) continue;
      if (last != nullptr) last->push_back(entry.permission);
      last = list;
    }
    if (last != nullptr) last->push_back(std::move(entry.permission));
  }
}

void CompilerState::add_encoded_permissions(const std::vector<PermissionEntry>& entries) {
  constexpr std::uint32_t kPermissionsTag = 2;  // UserPermission.permissions
  proto::Bytes grant;
  for (const PermissionEntry& entry : entries) {
    // These positions index `encoded_grants`, so they have to keep the order of the value lists.
    const std::array<bool, 6> granted{entry.roles.advertiser, entry.roles.publisher,
                                      entry.roles.observer,   entry.roles.agency,
                                      entry.roles.data_partner, entry.roles.model_quality};
    if (std::find(granted.begin(), granted.end(), true) == granted.end()) continue;
    // Sizing comes first because the length prefix precedes the body; both calls get the same
    // table.
    proto::detail::SizeTable table;
    const std::size_t size = proto::detail::body_size(entry.permission, table);
    // Key, length and body: field 2 has a one-byte key and a 200-byte body a two-byte length,
    // giving 203 bytes. The writer takes a bare pointer, so the buffer needs its full size first.
    grant.resize(proto::key_size(kPermissionsTag) + proto::varint_size(size) + size);
    proto::Writer w{grant.data()};
    w.key(kPermissionsTag, proto::WireType::LengthDelimited);
    w.varint(size);
    proto::detail::write_body(entry.permission, w, table);
    for (std::size_t role = 0; role < granted.size(); ++role) {
      if (!granted[role]) continue;
      proto::Bytes& list = encoded_grants[role];
      // Occurrences of a repeated field may follow one another on the wire, so concatenation is
      // enough and keeps entry order.
      list.insert(list.end(), grant.begin(), grant.end());
    }
  }
}

}  // namespace tzr::media
