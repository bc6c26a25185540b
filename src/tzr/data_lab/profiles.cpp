#include "tzr/data_lab/profiles.hpp"

#include "tzr/validation/v10/validation.hpp"
#include "tzr/validation/v11/validation.hpp"
#include "tzr/validation/v8/validation.hpp"
#include "tzr/validation/v9/validation.hpp"

namespace tzr::data_lab::profiles {
namespace {

using shared::LabConfigFile;
using shared::Profile;
constexpr auto kPlain = shared::DatasetNames::Plain;
constexpr auto kParquet = LabConfigFile::ParquetFiles;

constexpr std::string_view kPackage = "data_lab/vx_media_dcr.tar.gz";
constexpr std::string_view kScript = "data_lab/publisher_data_statistics.py";

constexpr auto kRoomEnvironment = shared::room_environment_report_id;

}  // namespace

// clang-format off
// package, statistics script, dataset names, segments always, matching columns unique each,
// configuration file, validation generation, log node, environment report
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
