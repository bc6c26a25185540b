/*
 * Rewrites hashed columns to the hash format and serializes the configuration.
 */
#include "tzr/validation_config/v0.hpp"

namespace tzr::validation_config::v0 {

ValidationConfig with_hash_format_if_required(ValidationConfig config) {
  for (auto& column : std::get<ValidationConfigV0>(config.value).columns) {
    if (column.hash_with) column.format_type = FormatType::HashSha256Hex;
    // Reset only after the test above has read it.
    column.hash_with.reset();
  }
  return config;
}

std::string to_json(const ValidationConfig& config) { return json::to_string(config); }

}  // namespace tzr::validation_config::v0
