// The node graph of the lookalike rooms before the configuration file
// (compute v0, legacy v0 to v2): the enclaves, the datasets with the
// audiences' validation, the ingestion, the script package and the room's
// empty configuration file, the computations and views, the role grants and
// the authentication method, appended in this order.

#include <string>
#include <utility>
#include <vector>

#include "tzr/lookalike_media/early/compiler.hpp"
#include "tzr/lookalike_media/grants.hpp"
#include "tzr/lookalike_media/room.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/media/room_output.hpp"
#include "tzr/media/validation_configs.hpp"

namespace tzr::lookalike_media::early {

namespace dr = proto::data_room;
using media::mount_node;
using media::MountPoint;

namespace {

// Also fetches the package archive, not only scripts: add_compute_nodes passes profile_->package
// through it.
std::string_view script(assets::AssetKey key) { return assets::get(key); }

// Builds one room by appending to the inherited compiler state, one instance per record. Nodes
// refer to each other by name string alone: a container names its inputs in its mount points, and
// the role grants are matched on the same names. Renaming a node therefore means changing each
// mount that names it and its rows in kPermissionTable. The profile and the switches decide the
// variants; the record supplies the enclaves, the matching id format and the root certificate.
class Compiler : public media::CompilerState {
 public:
  // Keeps pointers to switches and profile, so both must outlive the compiler. The base class gets
  // an empty feature list: whatever a feature turns on here has to arrive through switches.
  Compiler(const EnclaveSpecificationV0& driver, const EnclaveSpecificationV0& python,
           const Switches& switches, const Profile& profile)
      : media::CompilerState(kNoFeatures, driver, python),
        switches_(&switches),
        profile_(&profile) {}

  // The one entry point, to be called once. It is a template because the four record types are
  // used only through the field names read here. When the room is written as it is built, writer
  // must be set before this call.
  template <class Record>
  void add_compute_nodes(const Record& record) {
    media::add_attestation_specification(*this, record.driver_enclave_specification,
                                         driver_attestation_id);
    media::add_attestation_specification(*this, record.python_enclave_specification,
                                         python_attestation_id);
    // With hash_matching_id_with set, the audiences are validated as SHA-256 hex whatever
    // matching_id_format says; otherwise the record's own format applies. The choice reaches only
    // the audiences' validation, as the other datasets get no validation nodes here.
    add_datasets(record.hash_matching_id_with ? FormatType::HashSha256Hex
                                              : record.matching_id_format);
    add_ingestion();
    // The node name carries no version, so package_mount can name the same dependency for every
    // profile; the version shows only in the mount path.
    media::add_static_text_node(*this, "vx_media_dcr", script(profile_->package));
    // Kept for the platform: no container of these rooms reads it.
    media::add_static_text_node(*this, "media_data_room_config.json", "{}");
    // The computations mount what add_ingestion appended, and the grants that follow refer to
    // nodes of both steps.
    add_computations();
    add_role_permissions();
    media::add_authentication_method(*this, record.authentication_root_certificate_pem);
  }

 private:
  // Static because it is passed to the base constructor, which runs before any non-static member
  // of this class exists.
  static inline const std::vector<std::string> kNoFeatures{};
  // Neither pointer is owned. The switches are usually a temporary of the calling expression,
  // which lives until the compile call has returned.
  const Switches* switches_;
  const Profile* profile_;

  // Decides the shape of the graph in three places that must agree: the ingestion nodes, the
  // mounts of the computations that read them, and the grants on the audience report.
  bool alone() const { return profile_->audiences_ingested_alone; }
  // With kPackage020 this mounts node "vx_media_dcr" at "vx_media_dcr-0.2.0.tar.gz". A package
  // script that opens the archive by file name depends on this path, so archive_path and package
  // change together.
  MountPoint package_mount() const {
    return {.path = std::string(profile_->archive_path), .dependency = "vx_media_dcr"};
  }

  void add_datasets(FormatType matching_id_format) {
    const auto audiences_config =
        profile_->unique_audience_rows
            ? media::advertiser_validation_config_with_unique_key(matching_id_format)
            : media::advertiser_validation_config(matching_id_format);
    // One optional for all six leaves: empty means that no dataset of the room is rate limited, a
    // value gives every leaf the same window settings.
    const auto& window = switches_->dataset_window;
    media::add_dataset_leaf(*this, "audiences", true, window);
    // A function pointer from the profile, v1 or v2 of the validation, which appends its nodes
    // straight to elements. The ingestion mounts "audiences_validation" and waits for
    // "audiences_validation_check", so another generation put here has to yield both names.
    profile_->audiences_validation(elements, validation_request("audiences", audiences_config));
    media::add_dataset_leaf(*this, "matching", true, window);
    media::add_dataset_leaf(*this, "segments", true, window);
    media::add_dataset_leaf(*this, "demographics", false, window);
    media::add_dataset_leaf(*this, "embeddings", false, window);
    media::add_dataset_leaf(*this, "activated_audiences.json", false, window);
  }

  // An ingestion container N with its script as the static node N + "_script".
  void add_ingestion_node(std::string name, assets::AssetKey key, std::vector<MountPoint> inputs,
                          std::vector<std::string> extra = {}) {
    // Built while name is still intact, since name is moved into the container node below. For
    // "ingest_matching" the script node is "ingest_matching_script"; computations use the suffix
    // "_script.py" instead.
    const std::string script_node = name + "_script";
    media::add_static_text_node(*this, script_node, script(key));
    // The mount path is relative to /input, which is why script_path below reads
    // "/input/ingest.py". Each container has its own mounts, so all ingestions can share this file
    // name.
    std::vector<MountPoint> mounts{{.path = "ingest.py", .dependency = script_node}};
    for (auto& input : inputs) mounts.push_back(std::move(input));
    mounts.push_back(package_mount());
    // extra holds dependencies that are waited for without being mounted by that entry.
    media::add_container_node(*this, media::ContainerNode{.mount_points = std::move(mounts),
                                                          .extra_dependencies = std::move(extra),
                                                          .name = std::move(name),
                                                          .script_path = "/input/ingest.py",
                                                          .standard_memory = false});
  }

  // Demographics, segments and embeddings are each ingested from their own leaf, the same way in
  // every room. Only the audiences and the matching data differ, and the node names chosen here
  // are the ones add_computations has to mount.
  void add_ingestion() {
    add_ingestion_node("ingest_demographics", "lookalike_media/early/ingest_demographics.py",
                       {mount_node("demographics")});
    add_ingestion_node("ingest_segments", "lookalike_media/early/ingest_segments.py",
                       {mount_node("segments")});
    add_ingestion_node("ingest_embeddings", "lookalike_media/early/ingest_embeddings.py",
                       {mount_node("embeddings")});
    // The script finds its input under the dataset's name, "audiences", but what is mounted there
    // is the output of the validation and not the uploaded leaf.
    const MountPoint validated{.path = "audiences", .dependency = "audiences_validation"};
    if (alone()) {
      // The check is a dependency without a mount: the script cannot read it, yet the ingestion
      // does not run without it.
      add_ingestion_node("ingest_audiences", "lookalike_media/early/ingest_audiences.py",
                         {validated}, {"audiences_validation_check"});
      // Mounting "ingest_audiences" puts the matching data after the audiences, so this container
      // also depends on the validation check indirectly.
      add_ingestion_node("ingest_matching", "lookalike_media/early/ingest_matching.py",
                         {mount_node("ingest_audiences"), mount_node("matching")});
      // Belongs to this branch only; add_role_permissions drops the grants on
      // "ingest_audiences_report" under the same condition.
      media::add_report_node(*this);
    } else {
      // "matching" is mounted and waited for: it stands twice among the
      // dependencies, as stored rooms have it.
      add_ingestion_node("ingest_matching_info", "lookalike_media/early/ingest_matching_info.py",
                         {validated, mount_node("matching")},
                         {"audiences_validation_check", "matching"});
    }
  }

  // A computation C: its script as the static node C + "_script.py", then
  // its container, which mounts the script first and the package last.
  void add_computation(std::string_view name, assets::AssetKey key, std::vector<MountPoint> inputs,
                       bool light, bool uses_package = true,
                       std::string_view script_file = "run.py") {
    // script_file changes only where the script is mounted and run, not the node's name:
    // "view_published_activated_audiences" has the script node
    // "view_published_activated_audiences_script.py", mounted as "view.py".
    const std::string id(name);
    const std::string script_node = id + "_script.py";
    media::add_static_text_node(*this, script_node, script(key));
    // The publisher names the audience to download with each run.
    if (name == "get_lookalike_audience") {
      // Appended between the script and the container that mounts it. The test compares the
      // literal computation name, so renaming the computation in add_computations alone would
      // leave its "requested_audience.json" mount without a node.
      media::add_parameter_node(*this, "requested_audience.json");
    }
    std::vector<MountPoint> mounts{{.path = std::string(script_file), .dependency = script_node}};
    for (auto& input : inputs) mounts.push_back(std::move(input));
    if (uses_package) mounts.push_back(package_mount());
    // light becomes standard_memory directly; the ingestion containers always pass false.
    media::add_container_node(
        *this, media::ContainerNode{.mount_points = std::move(mounts),
                                    .name = id,
                                    .script_path = "/input/" + std::string(script_file),
                                    .standard_memory = light});
  }

  void add_computations() {
    // The matching data and the audiences: two ingested databases, or one
    // that holds both.
    const bool own = alone();
    // Needs neither the audiences nor the matching data, so it is the same in both shapes and can
    // come before the branch. The overlap, the scores and both insights mount its result.
    add_computation("compute_relevant_users", "lookalike_media/early/compute_relevant_users.py",
                    {mount_node("ingest_embeddings"), mount_node("ingest_segments")}, false);
    // Both scripts come from the profile and must read the databases mounted in their branch.
    // audiences_ingested_alone and the two script keys therefore change together: kPackage030
    // pairs true with "early/overlap_basic.py", kPackage020 pairs false with
    // "early/matching_info/overlap_basic.py".
    if (own) {
      add_computation("overlap_basic", profile_->overlap_script,
                      {mount_node("ingest_matching"), mount_node("ingest_audiences"),
                       mount_node("compute_relevant_users")},
                      false);
      add_computation("consentless_overlap_insights", profile_->consentless_insights_script,
                      {mount_node("compute_relevant_users"), mount_node("ingest_audiences"),
                       mount_node("ingest_matching"), mount_node("ingest_demographics"),
                       mount_node("ingest_segments")},
                      false);
    } else {
      add_computation("overlap_basic", profile_->overlap_script,
                      {mount_node("ingest_matching_info"), mount_node("compute_relevant_users")},
                      false);
      add_computation("consentless_overlap_insights", profile_->consentless_insights_script,
                      {mount_node("compute_relevant_users"), mount_node("ingest_matching_info"),
                       mount_node("ingest_demographics"), mount_node("ingest_segments")},
                      false);
    }
    // The key is constructed in each arm because the two literals differ in length: a conditional
    // over the bare literals would yield a plain character pointer picked at run time. The script
    // has to match the matching database mounted below, which the same flag selects.
    add_computation("score_users",
                    own ? assets::AssetKey("lookalike_media/early/score_users.py")
                        : assets::AssetKey("lookalike_media/early/matching_info/score_users.py"),
                    {mount_node("ingest_demographics"), mount_node("ingest_segments"),
                     mount_node("ingest_embeddings"), mount_node("compute_relevant_users"),
                     mount_node(own ? "ingest_matching" : "ingest_matching_info"),
                     mount_node("overlap_basic")},
                    true);
    // From here on the mounts are the same in both shapes: later nodes reach the audiences and the
    // matching data only through "score_users" and what is derived from it.
    add_computation("create_activated_audiences",
                    "lookalike_media/early/create_activated_audiences.py",
                    {mount_node("activated_audiences.json"), mount_node("score_users")}, true);
    // "requested_audience.json" is not a dataset leaf: add_computation creates it as a parameter
    // node during this very call.
    add_computation("get_lookalike_audience", "lookalike_media/early/get_lookalike_audience.py",
                    {mount_node("activated_audiences.json"), mount_node("requested_audience.json"),
                     mount_node("create_activated_audiences")},
                    true);
    add_computation("modelled_audience_insights", profile_->modelled_insights_script,
                    {mount_node("create_activated_audiences"), mount_node("ingest_segments"),
                     mount_node("ingest_demographics"), mount_node("compute_relevant_users")},
                    false);
    // The views only filter JSON: no package, the scripts of every lookalike room.
    add_computation("modelled_audience_insights_view",
                    "lookalike_media/modelled_audience_insights_view.py",
                    {mount_node("modelled_audience_insights"),
                     mount_node("activated_audiences.json")},
                    true, false);
    // Depends on nothing but its script and the leaf, so it needs no ingestion or scoring, unlike
    // "modelled_audience_insights_view" above.
    add_computation("view_activated_audiences", "lookalike_media/view_activated_audiences.py",
                    {mount_node("activated_audiences.json")}, true, false);
    add_computation("view_published_activated_audiences",
                    "lookalike_media/view_published_activated_audiences.py",
                    {mount_node("activated_audiences.json")}, true, false, "view.py");
    // Reads the scores and not "activated_audiences.json", so its result does not depend on which
    // audiences are activated.
    add_computation("compute_audience_sizes", "lookalike_media/early/compute_audience_sizes.py",
                    {mount_node("score_users")}, true);
  }

  // Starts from the shared kPermissionTable and narrows or drops rows by profile; nothing is
  // widened here. With kPackage030 the table passes through unchanged.
  void add_role_permissions() {
    using namespace grants;
    std::vector<media::PermissionEntry> table;
    for (const TableRow& row : kPermissionTable) {
      // A local copy, so narrowing a row for one room leaves the shared table as it is for the
      // next.
      unsigned roles = row.roles;
      // Only the Execute row is narrowed; other grants on this node keep the roles of the table.
      if (row.node == "compute_audience_sizes" && row.grant == Grant::Execute &&
          !profile_->all_roles_run_audience_sizes) {
        roles = ADVERTISER | AGENCY;
      }
      // Unlike the test above, this one does not look at the grant: every row of this leaf is
      // reduced to the advertiser.
      if (row.node == "activated_audiences.json" && !profile_->agency_writes_activated_audiences) {
        roles = ADVERTISER;
      }
      // Without separate ingestion the report node is not built, and a grant on it would name a
      // node the room lacks.
      if (row.node == "ingest_audiences_report" && !alone()) continue;
      table.push_back(grant(permission_of(row), roles));
    }
    add_permissions(std::move(table));
    // Comes after the table, so the grants that depend on the switches follow the fixed ones.
    add_switched_grants(*this, switches_->audit_log, switches_->dev_computations);
  }
};

}  // namespace

// Collects the whole graph in the compiler's state, then lets room_of join it with the record. No
// writer is set on this path.
template <class Record>
dr::DataRoom compile_room(const Record& record, const Switches& switches, const Profile& profile) {
  Compiler compiler(record.driver_enclave_specification, record.python_enclave_specification,
                    switches, profile);
  compiler.add_compute_nodes(record);
  return room_of(record, compiler);
}

// Runs the same add_compute_nodes as compile_room, so a change to the graph reaches both forms
// without being repeated here.
template <class Record>
proto::EncodedBytes compile_room_encoded(const Record& record, const Switches& switches,
                                         const Profile& profile) {
  // The head is built from the record before any node exists; the callback then supplies the rest.
  // The references it captures are used only during this call.
  return media::write_room(room_head(record), [&](dr::DataRoomWriter& writer) {
    Compiler compiler(record.driver_enclave_specification, record.python_enclave_specification,
                      switches, profile);
    // Has to precede add_compute_nodes: elements are handed to the writer as they are appended,
    // and nodes added before this would not take that path.
    compiler.writer = &writer;
    compiler.add_compute_nodes(record);
    write_members_of(record, compiler);
  });
}

// The template bodies live in this file, so other files can link only against the record types
// instantiated here. A new record type needs a line in this group and one in the group below;
// leaving one out shows up as an undefined symbol at link time.
template dr::DataRoom compile_room(const LookalikeMediaDcrComputeV0&, const Switches&,
                                   const Profile&);
template dr::DataRoom compile_room(const LookalikeMediaDataRoomV0&, const Switches&,
                                   const Profile&);
template dr::DataRoom compile_room(const LookalikeMediaDataRoomV1&, const Switches&,
                                   const Profile&);
template dr::DataRoom compile_room(const LookalikeMediaDataRoomV2&, const Switches&,
                                   const Profile&);

template proto::EncodedBytes compile_room_encoded(const LookalikeMediaDcrComputeV0&, const Switches&,
                                                   const Profile&);
template proto::EncodedBytes compile_room_encoded(const LookalikeMediaDataRoomV0&, const Switches&,
                                                   const Profile&);
template proto::EncodedBytes compile_room_encoded(const LookalikeMediaDataRoomV1&, const Switches&,
                                                   const Profile&);
template proto::EncodedBytes compile_room_encoded(const LookalikeMediaDataRoomV2&, const Switches&,
                                                   const Profile&);
}  // namespace tzr::lookalike_media::early
