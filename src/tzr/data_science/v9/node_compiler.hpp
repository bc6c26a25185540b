#pragma once
// The node compiler of the V9 node model as rooms and commits v9 and v10 run
// it: the shared builders with the V9 dependency rule and v9's profile.
// Table leaves are validated by generation v6, which cannot drop invalid
// rows: a table asking for it is refused.

#include "tzr/data_science/builders/node.hpp"
#include "tzr/data_science/node_models/v9_to_v13/node_ids.hpp"
#include "tzr/validation/v6/validation.hpp"

namespace tzr::data_science::shared::builders {

// Dependants of a V9 table leaf read its validation container and also wait
// for its check.
template <>
struct DependencyRule<v9::shared::NodeV9> {
  static DependencyNodeIds of(const v9::shared::NodeV9& node) {
    return v9::shared::get_enclave_dependency_node_id_from_node(node);
  }
};

}  // namespace tzr::data_science::shared::builders

namespace tzr::data_science::v9::shared {

using ds::Elements;
using ds::WorkerProtocols;

// What the V9 node models compile alike from v9 to v13: AWS S3 sinks name
// their region, SQLite containers ask for 2 GiB and the whole chunk cache,
// Python programs run inside the safe-error wrapper.
inline constexpr ds::VersionProfile v9_node_profile_base{
    .s3_region = ds::S3RegionRule::RequiredForAws,
    .table_validation = nullptr,
    .drop_invalid_rows = ds::DropInvalidRows::Ignore,
    .drop_invalid_rows_refusal = {},
    .table_static_content = ds::TableStaticContentProtocol::PythonSpecification,
    .sqlite_memory = {.minimum_container_memory_size = 2147483648u,
                      .extra_chunk_cache_size_to_available_memory_ratio = 1.0f},
    .python_main_script_wrapper = "scripting/safe_error_wrapper.py",
    .match_script_asset = "matching/match.py",
    .table_grants = ds::TableGrantPlacement::None};

// The base with a table leaf's validation: the generation, and what becomes
// of a request to drop invalid rows.
constexpr ds::VersionProfile with_table_validation(ds::VersionProfile profile,
                                                   validation::shared::Generation generation,
                                                   ds::DropInvalidRows drop_invalid_rows,
                                                   std::string_view refusal = {}) {
  profile.table_validation = generation;
  profile.drop_invalid_rows = drop_invalid_rows;
  profile.drop_invalid_rows_refusal = refusal;
  return profile;
}

inline constexpr ds::VersionProfile node_profile = with_table_validation(
    v9_node_profile_base, &validation::v6::add_nodes_for_validation, ds::DropInvalidRows::Refuse,
    "Validation for table node within a V9 DCR does not support dropping invalid rows");

// Appends the node's elements in its kind's order as `profile` has it; the
// first failure is thrown as CompileError, elements appended before it stay.
// The room compile passes its configuration's force-Spark switch, a commit
// compile false.
void add_node_configuration_elements_by(const ds::VersionProfile& profile, const NodeV9& node,
                                        Elements& elements, const WorkerProtocols& protocols,
                                        const NodeMapV9& nodes, bool force_spark_validation);

// The node compiler of one version over this model: the one above with the
// version's profile, as a plain function the version's compiles are built on.
template <const ds::VersionProfile& profile>
void node_compiler_of(const NodeV9& node, Elements& elements, const WorkerProtocols& protocols,
                      const NodeMapV9& nodes, bool force_spark_validation) {
  add_node_configuration_elements_by(profile, node, elements, protocols, nodes,
                                     force_spark_validation);
}

inline constexpr auto& add_node_configuration_elements = node_compiler_of<node_profile>;

}  // namespace tzr::data_science::v9::shared
