#pragma once
// What differs between data science versions that share node records, given
// as data: each version folder declares one profile, and the node builders
// (builders/) read it. A later version that changes only such settings adds a
// profile, not a copy of a builder; one that changes a builder's shape gives
// the builder a setting here.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tzr/assets/assets.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::data_science::shared {

// Whether an S3 sink to AWS must name its region.
enum class S3RegionRule { Optional, RequiredForAws };

// Where the participants of a room get the grants on what table leaves add
// beside the leaf (the validation report).
enum class TableGrantPlacement {
  None,              // no such grants (the v0/v1 node model has no report)
  AfterParticipant,  // the report, appended to the participant's element after its own grants
  // The check, then the report, likewise appended: roles on a table reach its
  // validated dataset, so the check is not among their own grants.
  CheckAndReportAfterParticipant
};

// Which element of a validated table leaf its dependants read and its roles
// are granted. Node models whose dependency rule covers this themselves
// (V6 on) leave it at Check.
enum class TableReading {
  Check,            // its validation check, alone
  ValidatedDataset  // its validation container; dependants also wait for the check
};

// The memory settings a container asks for; both unset leaves the platform's.
struct ContainerMemory {
  std::optional<std::uint64_t> minimum_container_memory_size;
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio;
};

// What a table leaf does with its validation node's request to drop the
// invalid rows of its dataset.
enum class DropInvalidRows {
  Ignore,  // never passed on (generations that cannot drop rows, node models without the flag)
  Refuse,  // a request to drop them fails the compile
  PassOn   // handed to the validation pipeline
};

// Which enclave specification the static contents of a table's validation
// pipeline name their protocol from.
enum class TableStaticContentProtocol {
  // The Python specification's: the static-content specification is named
  // without being looked up.
  PythonSpecification,
  // Its own, looked up after the Python one; a missing one is
  // "No driver enclave specification found for '<id>'".
  OwnSpecification
};

struct VersionProfile {
  S3RegionRule s3_region = S3RegionRule::Optional;
  // The pipeline that validates the data of table leaves that carry column
  // validations; none for node models without them.
  validation::shared::Generation table_validation = nullptr;
  DropInvalidRows drop_invalid_rows = DropInvalidRows::Ignore;
  // The text that refuses a request to drop invalid rows (DropInvalidRows::Refuse).
  std::string_view drop_invalid_rows_refusal = {};
  TableStaticContentProtocol table_static_content = TableStaticContentProtocol::PythonSpecification;
  ContainerMemory sqlite_memory = {};
  // The asset that a Python scripting node runs in place of its main script,
  // which it imports from "__main_script.py"; none runs the main script itself.
  assets::OptionalAssetKey python_main_script_wrapper = std::nullopt;
  // The script the matching node's match container runs.
  assets::AssetKey match_script_asset = "matching/match.py";
  TableGrantPlacement table_grants = TableGrantPlacement::None;
  TableReading table_reading = TableReading::Check;
  // Whether a scripting container asks for the memory its node sets (the V6
  // model on); before, the container keeps the platform's.
  bool scripting_memory_from_node = false;
};

}  // namespace tzr::data_science::shared
