/*
 * Holds the table of what differs between lab versions, one constant row per compute version. The
 * shared compiler reads a row to choose the scripts, dataset names, configuration format and
 * validation function, so a version differs here by data and not by code of its own. Rows of
 * existing versions decide what stored labs compile to, so a change to one changes the rooms of
 * those labs.
 */
#include "tzr/data_lab/profiles.hpp"

#include "tzr/validation/v10/validation.hpp"
#include "tzr/validation/v11/validation.hpp"
#include "tzr/validation/v2/validation.hpp"
#include "tzr/validation/v4/validation.hpp"
#include "tzr/validation/v5/validation.hpp"
#include "tzr/validation/v6/validation.hpp"
#include "tzr/validation/v8/validation.hpp"
#include "tzr/validation/v9/validation.hpp"

namespace tzr::data_lab::profiles {
namespace {

using shared::LabConfigFile;
using shared::Profile;
constexpr auto kPrefixed = shared::DatasetNames::Prefixed;
constexpr auto kPlain = shared::DatasetNames::Plain;
constexpr auto kFolders = LabConfigFile::PresentFolders;
constexpr auto kParquet = LabConfigFile::ParquetFiles;

// Without a package the compiler adds no package node and the statistics container neither mounts
// it nor depends on it.
constexpr assets::OptionalAssetKey kNoPackage = std::nullopt;
constexpr std::string_view kPackage = "data_lab/vx_media_dcr.tar.gz";
// Labs v0 to v2 read the validated CSV files themselves; later ones run the
// script package, v3 and v4 sizing its Spark session by the input files.
constexpr std::string_view kScriptV0 = "data_lab/v0/publisher_data_statistics.py";
constexpr std::string_view kScriptV1 = "data_lab/v1/publisher_data_statistics.py";
constexpr std::string_view kScriptV2 = "data_lab/v2/publisher_data_statistics.py";
constexpr std::string_view kScriptV3 = "data_lab/v3/publisher_data_statistics.py";
constexpr std::string_view kScript = "data_lab/publisher_data_statistics.py";

// A function, not an id: the compiler calls it with each dataset's name. A null pointer in this
// column means that no grants for an environment report are added.
constexpr auto kRoomEnvironment = shared::room_environment_report_id;

}  // namespace

// clang-format off
// package, statistics script, dataset names, segments always, matching columns unique each,
// configuration file, validation generation, log node, environment report
const Profile kV0{kNoPackage, kScriptV0, kPrefixed, true, true, kFolders,
                  validation::v2::add_nodes_for_validation, false, nullptr};
// Differs from v0 in its script and in no longer asking for each matching column to be unique by
// itself.
const Profile kV1{kNoPackage, kScriptV1, kPrefixed, true, false, kFolders,
                  validation::v2::add_nodes_for_validation, false, nullptr};
// From here on segments are compiled only if the lab's provided flags name them.
const Profile kV2{kNoPackage, kScriptV2, kPrefixed, false, false, kFolders,
                  validation::v2::add_nodes_for_validation, false, nullptr};
const Profile kV3{kPackage, kScriptV3, kPrefixed, false, false, kParquet,
                  validation::v4::add_nodes_for_validation, true, nullptr};
// Runs the v3 script again; only the validation generation is newer than in v3.
const Profile kV4{kPackage, kScriptV3, kPrefixed, false, false, kParquet,
                  validation::v5::add_nodes_for_validation, true, nullptr};
const Profile kV5{kPackage, kScript, kPrefixed, false, false, kParquet,
                  validation::v6::add_nodes_for_validation, true, nullptr};
// The same row as v5. What sets the two apart is the stored feature list, where v6 adds
// kFixedSegmentsDistDedupeBug.
const Profile kV6{kPackage, kScript, kPrefixed, false, false, kParquet,
                  validation::v6::add_nodes_for_validation, true, nullptr};
// The first row with plain names, so its leaf is "matching" and not "dataset_users".
const Profile kV7{kPackage, kScript, kPlain, false, false, kParquet,
                  validation::v8::add_nodes_for_validation, true,
                  validation::v8::get_validation_env_report_id};
const Profile kV8{kPackage, kScript, kPlain, false, false, kParquet,
                  validation::v9::add_nodes_for_validation, true, kRoomEnvironment};
const Profile kV9{kPackage, kScript, kPlain, false, false, kParquet,
                  validation::v10::add_nodes_for_validation, true, kRoomEnvironment};
const Profile kV10{kPackage, kScript, kPlain, false, false, kParquet,
                   validation::v11::add_nodes_for_validation, true, kRoomEnvironment};
// clang-format on

}  // namespace tzr::data_lab::profiles
