/*
 * Builds the column lists and table rules for the recurring media and data lab tables. Each public
 * builder describes its columns in order and passes them to one shared helper, together with an
 * optional unique key. Key entries are positions in that same list, so moving a column means
 * changing the key with it.
 */
#include "tzr/media/validation_configs.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tzr/core/error.hpp"

namespace tzr::media {
namespace {

namespace vc = validation_config::v0;

vc::ColumnValidationV0 column(std::string name, FormatType format, bool allow_null) {
  vc::ColumnValidationV0 c;
  c.name = std::move(name);
  c.format_type = format;
  c.allow_null = allow_null;
  return c;
}

// The whole key becomes a single tuple: {0, 1} makes the pair of values unique, not each column by
// itself. With nullopt the uniqueness rule stays unset, but the table rules are still passed on.
ValidationConfig config(std::vector<vc::ColumnValidationV0> columns,
                        std::optional<std::vector<std::uint64_t>> unique_key) {
  vc::TableValidationV0 table;
  if (unique_key) {
    table.uniqueness = vc::UniquenessValidationRule{
        .unique_keys = {vc::ColumnTuple{.columns = std::move(*unique_key)}}};
  }
  return ValidationConfig{
      vc::ValidationConfigV0{.columns = std::move(columns), .table = std::move(table)}};
}

std::vector<vc::ColumnValidationV0> advertiser_columns(FormatType matching_id_format) {
  return {column("matching_id", matching_id_format, false),
          column("audience_type", FormatType::String, false)};
}

// Far beyond any real number of embeddings, and small enough that the
// column list is built without exhausting memory.
constexpr std::uint64_t kMaxEmbeddings = 1'000'000;

}  // namespace

ValidationConfig advertiser_validation_config(FormatType matching_id_format) {
  return config(advertiser_columns(matching_id_format), std::nullopt);
}

ValidationConfig advertiser_validation_config_with_unique_key(FormatType matching_id_format) {
  // One matching_id may recur under different audience types.
  return config(advertiser_columns(matching_id_format), std::vector<std::uint64_t>{0, 1});
}

ValidationConfig matching_validation_config(FormatType matching_id_format,
                                            std::optional<HashingAlgorithm> hashing) {
  // Only the presence of `hashing` counts, not which algorithm it holds; matching_id_format is
  // then ignored.
  const FormatType format = hashing ? FormatType::HashSha256Hex : matching_id_format;
  return config(
      {column("user_id", FormatType::String, false), column("matching_id", format, false)},
      std::vector<std::uint64_t>{0, 1});
}

ValidationConfig segments_validation_config() {
  return config(
      {column("user_id", FormatType::String, false), column("segment", FormatType::String, false)},
      std::vector<std::uint64_t>{0, 1});
}

ValidationConfig demographics_validation_config() {
  // Keyed on user_id alone, so a user has one row, whereas the segments key allows one row per
  // segment.
  return config(
      {column("user_id", FormatType::String, false), column("age", FormatType::String, true),
       column("gender", FormatType::String, true)},
      std::vector<std::uint64_t>{0});
}

ValidationConfig embeddings_validation_config(std::uint64_t num_embeddings) {
  // Must come before the reserve and the loop, whose size follows the count; exactly 1000000 still
  // passes.
  if (num_embeddings > kMaxEmbeddings) {
    throw CompileError("The number of embeddings " + std::to_string(num_embeddings) +
                       " exceeds the supported maximum of " + std::to_string(kMaxEmbeddings));
  }
  std::vector<vc::ColumnValidationV0> columns{column("user_id", FormatType::String, false),
                                              column("scope", FormatType::String, true)};
  columns.reserve(2 + num_embeddings);
  // A count of 3 adds e0, e1 and e2 at positions 2 to 4; 0 leaves just the two fixed columns.
  for (std::uint64_t i = 0; i < num_embeddings; ++i) {
    std::string name = "e";
    name += std::to_string(i);
    columns.push_back(column(std::move(name), FormatType::Float, true));
  }
  return config(std::move(columns), std::vector<std::uint64_t>{0, 1});
}

}  // namespace tzr::media
