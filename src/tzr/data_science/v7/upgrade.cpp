#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>

#include "tzr/data_science/v7/data_room.hpp"

namespace tzr::data_science::v7 {

namespace ds = data_science::shared;

DataScienceDataRoomV7 Version::upgrade(v6::DataScienceDataRoomV6 room) {
  return ds::upgrade_room<DataScienceDataRoomV7>(
      std::move(room),
      [](v6::DataScienceDataRoomConfigurationV6 configuration) {
        // v7 has the same keys; its record's force-Spark field is not one of
        // its keys and stays off.
        return DataScienceDataRoomConfigurationV7{
            .id = std::move(configuration.id),
            .title = std::move(configuration.title),
            .description = std::move(configuration.description),
            .participants = std::move(configuration.participants),
            .nodes = std::move(configuration.nodes),
            .enable_development = configuration.enable_development,
            .enclave_root_certificate_pem = std::move(configuration.enclave_root_certificate_pem),
            .enclave_specifications = std::move(configuration.enclave_specifications),
            .dcr_secret_id_base64 = std::move(configuration.dcr_secret_id_base64),
            .enable_serverside_wasm_validation = configuration.enable_serverside_wasm_validation,
            .enable_test_datasets = configuration.enable_test_datasets,
            .enable_post_worker = configuration.enable_post_worker,
            .enable_sqlite_worker = configuration.enable_sqlite_worker,
            .enable_safe_python_worker_stacktrace =
                configuration.enable_safe_python_worker_stacktrace,
            .enable_allow_empty_files_in_validation =
                configuration.enable_allow_empty_files_in_validation,
            .enable_airlock = configuration.enable_airlock,
            .enable_force_spark_validation = false};
      },
      [](v6::DataScienceCommitV6 commit) {
        // v6 and v7 commits share their kind: only the record's name differs.
        return ds::upgrade_commit<DataScienceCommitV7>(std::move(commit), ds::unchanged);
      });
}

}  // namespace tzr::data_science::v7
