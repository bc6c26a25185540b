#pragma once
// The compiler that every data lab version runs. Each version builds the same
// room: the enclaves, one leaf and validation pipeline per provided dataset,
// the statistics computation with its configuration file, the authentication
// method and the publisher's permissions; from v3 on the script package comes
// first. What differs between versions is named by the version's Profile
// (the table is in data_lab/profiles.cpp).
//
// The room is static and has one member, the lab's publisher, who receives
// every permission collected while the nodes are added.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tzr/assets/assets.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::data_lab::shared {

// The lab's feature list as a set: compilers only ask whether it holds a
// feature, by exact comparison.
using FeatureSet = std::set<std::string, std::less<>>;

// The node ids of the four datasets.
enum class DatasetNames {
  Prefixed,  // "dataset_users", "dataset_segments", "dataset_demographics", "dataset_embeddings"
  Plain,     // "matching", "segments", "demographics", "embeddings"
};

// What "datalab_config.json" tells the statistics script.
enum class LabConfigFile {
  // The present datasets only, each by the folder its validation writes to.
  PresentFolders,
  // Every dataset, null when absent, each by its validated Parquet file.
  ParquetFiles,
};

struct Profile {
  // The script package shipped as the room's first node; none before v3.
  assets::OptionalAssetKey package;
  assets::AssetKey statistics_script;
  DatasetNames dataset_names;
  // Labs before v2 always have segments; later ones when they provide them.
  bool segments_always;
  // v0 wants each matching column unique by itself; later versions the pair.
  bool users_unique_per_column;
  LabConfigFile config_file;
  validation::shared::Generation add_nodes_for_validation;
  // Whether the pipeline has a log node that the publisher may read.
  bool validation_log;
  // The report node of the validation environment that dataset N's pipeline
  // runs in; none for generations without an environment.
  std::string (*environment_report_id)(std::string_view dataset) = nullptr;
};

// Generations that build one validation environment for the whole room: its
// report node, whichever the dataset.
std::string room_environment_report_id(std::string_view dataset);

// The fields of a stored compute record that the compiler reads; every
// version's record has them under the same names.
struct RecordView {
  const std::string& id;
  const std::string& name;
  const std::string& publisher_email;
  std::uint64_t num_embeddings;
  format_types::v0::FormatType matching_id_format;
  const std::optional<format_types::v0::HashingAlgorithm>& matching_id_hashing_algorithm;
  const std::string& authentication_root_certificate_pem;
  const EnclaveSpecification& driver_enclave_specification;
  const EnclaveSpecification& python_enclave_specification;
};

// The room of a stored record under `profile`. Throws CompileError.
proto::data_room::DataRoom compile_compute(const RecordView& compute, const FeatureSet& features,
                                           const feature::Requirements& provides,
                                           const Profile& profile);
// The same room written as it is built: the bytes encode_data_room gives
// for it, with the same refusals.
proto::EncodedBytes compile_compute_encoded(const RecordView& compute, const FeatureSet& features,
                                            const feature::Requirements& provides,
                                            const Profile& profile);

template <class Compute>
RecordView record_view(const Compute& compute) {
  return RecordView{compute.id,
                    compute.name,
                    compute.publisher_email,
                    compute.num_embeddings,
                    compute.matching_id_format,
                    compute.matching_id_hashing_algorithm,
                    compute.authentication_root_certificate_pem,
                    compute.driver_enclave_specification,
                    compute.python_enclave_specification};
}

template <class Compute>
proto::data_room::DataRoom compile_compute(const Compute& compute, const FeatureSet& features,
                                           const feature::Requirements& provides,
                                           const Profile& profile) {
  return compile_compute(record_view(compute), features, provides, profile);
}

template <class Compute>
proto::EncodedBytes compile_compute_encoded(const Compute& compute, const FeatureSet& features,
                                            const feature::Requirements& provides,
                                            const Profile& profile) {
  return compile_compute_encoded(record_view(compute), features, provides, profile);
}

}  // namespace tzr::data_lab::shared
