#pragma once
// The audience builder compiler of compute versions v0 and v1: the first
// graph, before the rooms' Python environment. Every computation is a
// container that runs "python3" on its run script; the rooms ingest their
// datasets themselves (only the advertiser's audiences are validated, by
// validation generation v7) and the other computations read the ingested
// Parquet files. The two versions build the same graph and grant the same;
// they differ only in the run scripts of the four audience user list
// retrievals (v0's do not refuse a remarketing audience in a room without
// remarketing); they ship the same script package.
//
// Each computation is the static node holding its run script (N + "_script.py",
// or N + "_script" for the ingestions) followed by the container N, which
// mounts the script first.

#include <string>
#include <string_view>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/audience_builder/compute.hpp"
#include "tzr/media/compiler_state.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/media/nodes.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::audience_builder::v0_to_v1 {

// The compiler reads v0 records carried over into the v1 record: the same
// seventeen keys.
using Record = v1::AbMediaComputeV1;

// The run script of each computation.
struct Scripts {
  assets::AssetKey ingest_demographics;
  assets::AssetKey ingest_segments;
  assets::AssetKey ingest_embeddings;
  assets::AssetKey ingest_audiences;
  assets::AssetKey ingest_matching;
  assets::AssetKey compute_relevant_users;
  assets::AssetKey compute_overlap;
  assets::AssetKey compute_overlap_statistics;
  assets::AssetKey get_data_attributes;
  assets::AssetKey prepare_user_data;
  assets::AssetKey score_users;
  assets::AssetKey compute_insights;
  assets::AssetKey get_audiences_for_advertiser;
  assets::AssetKey get_audiences_for_publisher;
  assets::AssetKey create_audience_user_list;
  assets::AssetKey create_audience_user_list_lal;
  // The trigger of both user lists: running it computes the list it mounts;
  // it writes nothing itself.
  assets::AssetKey run_create_audience_user_list;
  assets::AssetKey score_users_for_model_evaluation;
  assets::AssetKey retrieve_model_quality_report;
  assets::AssetKey estimate_audience_size_for_advertiser;
  assets::AssetKey estimate_audience_size_for_advertiser_lal;
  assets::AssetKey estimate_audience_size_for_publisher;
  assets::AssetKey estimate_audience_size_for_publisher_lal;
  assets::AssetKey get_lookalike_audience_statistics_id;
  assets::AssetKey get_audience_user_list_for_publisher;
  assets::AssetKey get_audience_user_list_for_advertiser;
  assets::AssetKey get_audience_user_list_for_publisher_lal;
  assets::AssetKey get_audience_user_list_for_advertiser_lal;
};

// What a version of the generation ships.
struct Profile {
  Scripts scripts;
  assets::AssetKey package;  // the script package archive
};

namespace detail {
// The embedded script `folder` + `file`; an unknown one stops the build.
consteval assets::AssetKey script_in(std::string_view folder, std::string_view file) {
  std::string key(folder);
  key += file;
  return assets::AssetKey(std::string_view(key));
}
}  // namespace detail

// A version's profile: each computation's run script sits under the version's
// own folder of the embedded assets, named after the computation, so a version
// differs from the other only in that folder (assets/embedded.txt maps each key
// to its source: the scripts the versions share come from one file).
consteval Profile profile_in(std::string_view folder) {
  const auto at = [folder](std::string_view file) consteval {
    return detail::script_in(folder, file);
  };
  return Profile{
      .scripts =
          {
              .ingest_demographics = at("ingest_demographics.py"),
              .ingest_segments = at("ingest_segments.py"),
              .ingest_embeddings = at("ingest_embeddings.py"),
              .ingest_audiences = at("ingest_audiences.py"),
              .ingest_matching = at("ingest_matching.py"),
              .compute_relevant_users = at("compute_relevant_users.py"),
              .compute_overlap = at("compute_overlap.py"),
              .compute_overlap_statistics = at("compute_overlap_statistics.py"),
              .get_data_attributes = at("get_data_attributes.py"),
              .prepare_user_data = at("prepare_user_data.py"),
              .score_users = at("score_users.py"),
              .compute_insights = at("compute_insights.py"),
              .get_audiences_for_advertiser = at("get_audiences_for_advertiser.py"),
              .get_audiences_for_publisher = at("get_audiences_for_publisher.py"),
              .create_audience_user_list = at("create_audience_user_list.py"),
              .create_audience_user_list_lal = at("create_audience_user_list_lal.py"),
              .run_create_audience_user_list = at("run_create_audience_user_list.py"),
              .score_users_for_model_evaluation = at("score_users_for_model_evaluation.py"),
              .retrieve_model_quality_report = at("retrieve_model_quality_report.py"),
              .estimate_audience_size_for_advertiser =
                  at("estimate_audience_size_for_advertiser.py"),
              .estimate_audience_size_for_advertiser_lal =
                  at("estimate_audience_size_for_advertiser_lal.py"),
              .estimate_audience_size_for_publisher = at("estimate_audience_size_for_publisher.py"),
              .estimate_audience_size_for_publisher_lal =
                  at("estimate_audience_size_for_publisher_lal.py"),
              .get_lookalike_audience_statistics_id = at("get_lookalike_audience_statistics_id.py"),
              .get_audience_user_list_for_publisher = at("get_audience_user_list_for_publisher.py"),
              .get_audience_user_list_for_advertiser =
                  at("get_audience_user_list_for_advertiser.py"),
              .get_audience_user_list_for_publisher_lal =
                  at("get_audience_user_list_for_publisher_lal.py"),
              .get_audience_user_list_for_advertiser_lal =
                  at("get_audience_user_list_for_advertiser_lal.py"),
          },
      .package = "media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz"};
}

class AbMediaCompiler : public media::Compiler<Record> {
 public:
  AbMediaCompiler(const Record& compute, const std::vector<std::string>& features,
                  const media::ConsumerRequirements& consumes, const Profile& profile)
      : media::Compiler<Record>(compute, features, consumes), profile_(&profile) {}

  // Every element of the room but the participants, and the role lists.
  void add_compute_nodes();

 private:
  const Scripts& scripts() const { return profile_->scripts; }
  // A container running "python3" `script_path`, recorded for the debug
  // companions; its logs are kept in debug mode.
  void add_container(std::string name, std::string script_path,
                     std::vector<media::MountPoint> mounts,
                     std::vector<std::string> extra_dependencies = {});
  // The script node, then the container mounting it first as `script_file`.
  void add_computation(std::string name, assets::AssetKey script,
                       std::vector<media::MountPoint> inputs, std::string_view script_file = "run.py");
  void add_datasets();
  void add_ingestion(std::string_view name, assets::AssetKey script, std::string_view dataset,
                     bool validated);
  void add_ingestion_nodes();
  void add_room_computations();
  void add_lookalike_block(bool download);
  void add_audience_block(bool download);
  void add_permission_groups();

  const Profile* profile_;
};

// The room of a stored record. Throws CompileError.
proto::data_room::DataRoom compile(const Record& compute, const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes,
                                   const Profile& profile);
// The same room's framed encoding, each element written as it is built.
proto::EncodedBytes compile_encoded(const Record& compute, const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes,
                                    const Profile& profile);

}  // namespace tzr::audience_builder::v0_to_v1
