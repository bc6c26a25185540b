#pragma once
// The media insights compiler of compute versions v0, v1 and v2: the older
// graph, which v3 extended. Its rooms run the SQLite engine; they know no
// exclusion targeting, no separate model evaluation scoring and no
// model-quality user. v0 and v1 rooms have four roles; v2 adds the data
// partner and the advertiser's audience download, and grants as v3 does.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/media_insights/compatibility.hpp"
#include "tzr/media_insights/compute.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::media_insights::v0_to_v2 {

// The compiler reads v0 and v1 records carried over into the v2 key table
// (they gain no data partners).
using Record = v2::MediaInsightsComputeV2;

// The run scripts of a version, one per node that runs a script.
struct Scripts {
  assets::AssetKey ingest_demographics;
  assets::AssetKey ingest_segments;
  assets::AssetKey ingest_embeddings;
  assets::AssetKey ingest_audiences;
  assets::AssetKey ingest_matching;
  assets::AssetKey compute_relevant_users;
  assets::AssetKey overlap_basic;
  assets::AssetKey compute_overlap_statistics;
  assets::AssetKey prepare_training_data;
  assets::AssetKey score_users;
  assets::AssetKey persist_lookalike_audience_users;
  assets::AssetKey compute_insights;
  assets::AssetKey get_audiences_for_advertiser;
  assets::AssetKey get_audiences_for_publisher;
  assets::AssetKey compute_available_audiences;
  assets::AssetKey get_audience_user_list;
  // v2 only.
  assets::OptionalAssetKey get_audience_user_list_for_advertiser;
  assets::AssetKey retrieve_model_quality_report;
};

// What one version of the generation builds differently.
struct Profile {
  Scripts scripts;
  assets::AssetKey package;  // the script package archive
  // v1 and v2 tell the scripts whether to hide absolute values.
  bool configures_hidden_values;
  // v2: the data partner role, the advertiser's download, v3's grants.
  bool data_partners;
};

class MediaInsightsCompiler : public media::Compiler<Record> {
 public:
  MediaInsightsCompiler(const Record& compute, const std::vector<std::string>& features,
                        const compatibility::ConsumerRequirements& consumes,
                        const Profile& profile)
      : media::Compiler<Record>(compute, features, consumes), profile(&profile) {}

  // Every element of the room but the user permissions, and the role lists.
  void add_compute_nodes();

 private:
  bool has_feature(std::string_view feature) const;
  void add_script_configuration();
  void add_datasets();
  void add_ingestion_nodes();
  void add_container(std::string_view name, std::vector<media::MountPoint> mounts,
                     bool standard_memory, std::string_view script_path = "/input/run.py");
  // The script node N + "_script.py", then the container N, which mounts it
  // first as "run.py".
  void add_computation(std::string_view name, assets::AssetKey script,
                       std::vector<media::MountPoint> mounts, bool standard_memory);
  void add_activation(bool lookalike, bool retargeting);
  void add_four_role_permissions();
  void add_five_role_permissions();

  const Profile* profile;
};

// The room of a stored record of the generation. Throws CompileError.
proto::data_room::DataRoom compile(const Record& compute, std::vector<std::string> features,
                                   compatibility::ConsumerRequirements consumes,
                                   const Profile& profile);
// The same room's framed encoding, each element written as it is built.
proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const compatibility::ConsumerRequirements& consumes,
                                    const Profile& profile);

}  // namespace tzr::media_insights::v0_to_v2
