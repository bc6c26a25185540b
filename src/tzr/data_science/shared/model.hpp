/*
 * Defines the value types that a data science room is made of and ties each member to its JSON
 * key. The json codec works from the json_schema functions: enums map to names, structs to
 * records, and variants to tagged values, so a nested room is described by its parts. Computation
 * and leaf records are gathered into kind variants, which the Basic templates wrap into the final
 * Node. Nodes refer to each other, and permissions refer to nodes, by plain string ids, and
 * nothing here checks that such an id exists. Checks and compilation belong to the code that takes
 * these records.
 */
#pragma once
// The high-level records of data science rooms: the nodes of v0 and v1, the
// records that later node models add (from v2 on), participants and the v0/v1
// room configuration. Later versions reuse the computation records, the
// participants and the column format.
// Every record is a plain value; its JSON form is declared beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/validation_config/v0.hpp"

namespace tzr::data_science::shared {

// ---- column formats ------------------------------------------------------------

enum class ColumnDataType { Integer, Float, String };
// An enum cannot hold a static member, so its schema is a free function, found through the enum's
// namespace by way of the json::Tag argument. The names go by position: Float has value 1 and so
// takes the second name, "float". A new enumerator needs its name at the same place in this list.
constexpr auto json_schema(json::Tag<ColumnDataType>) {
  return json::names<ColumnDataType>("ColumnDataType", "integer", "float", "string");
}

struct ColumnDataFormat {
  bool is_nullable = false;
  ColumnDataType data_type = ColumnDataType::Integer;

  // The defaulted comparison goes member by member, so a member added later takes part without a
  // change here. The schema does not follow by itself: a new member must also be listed there to
  // reach the JSON.
  bool operator==(const ColumnDataFormat&) const = default;
  static constexpr auto json_schema() {
    using S = ColumnDataFormat;
    return json::record("ColumnDataFormat", json::field("isNullable", &S::is_nullable),
                        json::field("dataType", &S::data_type));
  }
};

// ---- SQL -------------------------------------------------------------------------

struct SqlNodePrivacyFilter {
  // Signed and not range-checked here, so a negative count can be held by the record.
  std::int64_t minimum_rows_count = 0;

  bool operator==(const SqlNodePrivacyFilter&) const = default;
  static constexpr auto json_schema() {
    return json::record("SqlNodePrivacyFilter",
                        json::field("minimumRowsCount", &SqlNodePrivacyFilter::minimum_rows_count));
  }
};

// Kept as a list of pairs and not as a map: order is preserved, and two entries may carry the same
// table_name. Two lists with the same pairs in another order compare unequal.
struct TableMapping {
  std::string table_name;
  std::string node_id;

  bool operator==(const TableMapping&) const = default;
  static constexpr auto json_schema() {
    using S = TableMapping;
    return json::record("TableMapping", json::field("tableName", &S::table_name),
                        json::field("nodeId", &S::node_id));
  }
};

struct SqlComputationNode {
  std::string specification_id;
  std::string statement;
  // No filter and a filter with a minimum of 0 are different values and compare unequal. The field
  // is not marked skip_if_none, unlike the optional memory settings of the scripting node.
  std::optional<SqlNodePrivacyFilter> privacy_filter;
  std::vector<TableMapping> dependencies;

  bool operator==(const SqlComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SqlComputationNode;
    return json::record("SqlComputationNode", json::field("specificationId", &S::specification_id),
                        json::field("statement", &S::statement),
                        json::field("privacyFilter", &S::privacy_filter),
                        json::field("dependencies", &S::dependencies));
  }
};

// ---- scripting -----------------------------------------------------------------------

enum class ScriptingLanguage { Python, R };
// These names are the JSON spelling, all in lower case, and again follow the order of the
// enumerators.
constexpr auto json_schema(json::Tag<ScriptingLanguage>) {
  return json::names<ScriptingLanguage>("ScriptingLanguage", "python", "r");
}

struct Script {
  std::string name;
  std::string content;

  bool operator==(const Script&) const = default;
  static constexpr auto json_schema() {
    return json::record("Script", json::field("name", &Script::name),
                        json::field("content", &Script::content));
  }
};

// A script run in a container; node models differ in their language record.
template <FixedName Name, class LanguageT>
struct BasicScriptingComputationNode {
  std::string static_content_specification_id;
  std::string scripting_specification_id;
  // The braces value-initialise the language, so with ScriptingLanguage a fresh node starts as
  // Python, the enumerator with value 0. Without them an enum member would start with an
  // indeterminate value.
  LanguageT scripting_language{};
  std::string output;
  Script main_script;
  std::vector<Script> additional_scripts;
  // Bare ids with no names attached, where the SQL nodes use TableMapping to give each dependency
  // a table name.
  std::vector<std::string> dependencies;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;
  // Unset is distinct from 0: an unset size is left out of the JSON, while 0 is written as a
  // value. The ratio below is treated alike.
  std::optional<std::uint64_t> minimum_container_memory_size;
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio;

  // Needs a LanguageT that can itself be compared, else this operator is deleted. The float ratio
  // follows floating-point rules, so a node holding NaN there does not equal its own copy.
  bool operator==(const BasicScriptingComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = BasicScriptingComputationNode;
    // The record name comes from the template argument, so each instantiation carries its own name
    // while sharing one list of fields. A field added here therefore changes the JSON of each node
    // model that uses the template.
    return json::record(
        Name.view(),
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("scriptingSpecificationId", &S::scripting_specification_id),
        json::field("scriptingLanguage", &S::scripting_language), json::field("output", &S::output),
        json::field("mainScript", &S::main_script),
        json::field("additionalScripts", &S::additional_scripts),
        json::field("dependencies", &S::dependencies),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success),
        json::field("minimumContainerMemorySize", &S::minimum_container_memory_size).skip_if_none(),
        json::field("extraChunkCacheSizeToAvailableMemoryRatio",
                    &S::extra_chunk_cache_size_to_available_memory_ratio)
            .skip_if_none());
  }
};
using ScriptingComputationNode =
    BasicScriptingComputationNode<"ScriptingComputationNode", ScriptingLanguage>;

// ---- synthetic data ---------------------------------------------------------------------

enum class MaskType {
  // Must stay first to remain value 0 only if code relies on that number; SyntheticNodeColumn
  // names this default outright. The order as a whole matters for the name list below.
  GenericString,
  GenericNumber,
  Name,
  Address,
  Postcode,
  PhoneNumber,
  SocialSecurityNumber,
  Email,
  Date,
  Timestamp,
  Iban,
};
// Eleven names for eleven enumerators, matched by position: Postcode has value 4 and takes the
// fifth name, "postcode". All are plain strings, so the compiler cannot notice two that are
// swapped, and columns would then be read with the wrong mask.
constexpr auto json_schema(json::Tag<MaskType>) {
  return json::names<MaskType>("MaskType", "genericString", "genericNumber", "name", "address",
                               "postcode", "phoneNumber", "socialSecurityNumber", "email", "date",
                               "timestamp", "iban");
}

struct SyntheticNodeColumn {
  // The position is stored explicitly, so it need not agree with the column's place in the
  // `columns` list, and nothing here compares the two.
  std::int32_t index = 0;
  std::optional<std::string> name;
  bool should_mask_column = false;
  ColumnDataFormat data_format;
  // Holds a value even when should_mask_column is false, so a reader must look at that flag first
  // and not take GenericString as a request to mask.
  MaskType mask_type = MaskType::GenericString;

  bool operator==(const SyntheticNodeColumn&) const = default;
  static constexpr auto json_schema() {
    using S = SyntheticNodeColumn;
    return json::record(
        "SyntheticNodeColumn", json::field("index", &S::index), json::field("name", &S::name),
        json::field("shouldMaskColumn", &S::should_mask_column),
        json::field("dataFormat", &S::data_format), json::field("maskType", &S::mask_type));
  }
};

struct SyntheticDataComputationNode {
  std::string static_content_specification_id;
  std::string synth_specification_id;
  std::vector<SyntheticNodeColumn> columns;
  // Exactly one input, held as a single id, in contrast to the dependency lists of the SQL,
  // scripting and matching nodes.
  std::string dependency;
  bool output_original_data_statistics = false;
  // Single precision: a JSON value such as 0.1 is held as the nearest float, so comparing it with
  // a double 0.1 gives false.
  float epsilon = 0;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const SyntheticDataComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SyntheticDataComputationNode;
    return json::record(
        "SyntheticDataComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("synthSpecificationId", &S::synth_specification_id),
        json::field("columns", &S::columns), json::field("dependency", &S::dependency),
        json::field("outputOriginalDataStatistics", &S::output_original_data_statistics),
        json::field("epsilon", &S::epsilon),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

// ---- matching ---------------------------------------------------------------------------------

struct MatchingComputationNode {
  std::string static_content_specification_id;
  std::string specification_id;
  std::string output;
  std::vector<std::string> dependencies;
  // JSON text carried inside a string, not a nested record. Reading a room does not parse it;
  // MatchingComputeNodeConfig::try_from does so later, takes only "query", and turns a parse error
  // into a CompileError. Equality here compares the text, so two configs that differ only in
  // spacing are unequal.
  std::string config;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const MatchingComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = MatchingComputationNode;
    return json::record(
        "MatchingComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("specificationId", &S::specification_id), json::field("output", &S::output),
        json::field("dependencies", &S::dependencies), json::field("config", &S::config),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

// ---- S3 sink ------------------------------------------------------------------------------------

enum class S3Provider { Aws, Gcs };
// Unlike the other enums here, these names are capitalised in the JSON, so "aws" is not one of the
// listed spellings.
constexpr auto json_schema(json::Tag<S3Provider>) {
  return json::names<S3Provider>("S3Provider", "Aws", "Gcs");
}

struct S3SinkComputationNode {
  std::string specification_id;
  std::string endpoint;
  std::string region;
  std::string credentials_dependency_id;
  std::string upload_dependency_id;
  // This initialiser doubles as the value for JSON that lacks "s3Provider", since the schema
  // declares the field as defaulted. Changing it would change how such JSON is read.
  S3Provider s3_provider = S3Provider::Aws;

  bool operator==(const S3SinkComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = S3SinkComputationNode;
    // Only region and s3Provider may be absent from the input. The other fields use the plain
    // form, which gives them no fallback.
    return json::record(
        "S3SinkComputationNode", json::field("specificationId", &S::specification_id),
        json::field("endpoint", &S::endpoint), json::defaulted("region", &S::region),
        json::field("credentialsDependencyId", &S::credentials_dependency_id),
        json::field("uploadDependencyId", &S::upload_dependency_id),
        json::defaulted("s3Provider", &S::s3_provider));
  }
};

// ---- nodes
// ----------------------------------------------------------------------------------------

struct TableLeafNodeColumn {
  std::string name;
  ColumnDataFormat data_format;

  bool operator==(const TableLeafNodeColumn&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeColumn;
    return json::record("TableLeafNodeColumn", json::field("name", &S::name),
                        json::field("dataFormat", &S::data_format));
  }
};

struct TableLeafNode {
  std::string sql_specification_id;
  std::vector<TableLeafNodeColumn> columns;

  bool operator==(const TableLeafNode&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNode;
    return json::record("TableLeafNode",
                        json::field("sqlSpecificationId", &S::sql_specification_id),
                        json::field("columns", &S::columns));
  }
};

struct ComputationNodeKind {
  // The order of the alternatives is tied to the tags in json_schema: index 3 is
  // S3SinkComputationNode and its tag is "s3Sink". Add a new kind at the same place in both lists.
  // A default-constructed kind holds the first alternative, an SqlComputationNode with its members
  // at their defaults.
  std::variant<SqlComputationNode, ScriptingComputationNode, SyntheticDataComputationNode,
               S3SinkComputationNode, MatchingComputationNode>
      value;

  bool operator==(const ComputationNodeKind&) const = default;
  static constexpr auto json_schema() {
    // The tags are not derived from the type names: the matching node goes under "match", so
    // renaming a C++ type leaves the JSON unchanged as long as its tag stays.
    return json::tagged("ComputationNodeKind", &ComputationNodeKind::value,
                        json::newtype<SqlComputationNode>("sql"),
                        json::newtype<ScriptingComputationNode>("scripting"),
                        json::newtype<SyntheticDataComputationNode>("syntheticData"),
                        json::newtype<S3SinkComputationNode>("s3Sink"),
                        json::newtype<MatchingComputationNode>("match"));
  }
};

using LeafNodeKind = BasicLeafNodeKind<"LeafNodeKind", TableLeafNode>;
using LeafNode = BasicLeafNode<"LeafNode", LeafNodeKind>;
using ComputationNode = BasicComputationNode<"ComputationNode", ComputationNodeKind>;
using NodeKind = BasicNodeKind<"NodeKind", LeafNode, ComputationNode>;
using Node = BasicNode<"Node", NodeKind>;

// ---- records of the node models from v2 on -----------------------------------------
// Table leaves that carry column validations and run a validation pipeline,
// and the SQLite and post computations.

using validation_config::v0::ColumnValidationV0;
using validation_config::v0::TableValidationV0;

// Repeats the two fields of TableLeafNodeColumn instead of deriving from it, so a change to one
// column record does not reach the other.
struct TableLeafNodeColumnV2 {
  std::string name;
  ColumnDataFormat data_format;
  ColumnValidationV0 validation;

  bool operator==(const TableLeafNodeColumnV2&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeColumnV2;
    return json::record("TableLeafNodeColumnV2", json::field("name", &S::name),
                        json::field("dataFormat", &S::data_format),
                        json::field("validation", &S::validation));
  }
};

struct ValidationNodeV2 {
  std::string static_content_specification_id;
  std::string python_specification_id;
  TableValidationV0 validation;
  // Three states: unset, false and true. Unset leaves the key out of the JSON, while an explicit
  // false is written, so code that reads this must not fold the two together before writing the
  // node back.
  std::optional<bool> drop_invalid_rows;

  bool operator==(const ValidationNodeV2&) const = default;
  static constexpr auto json_schema() {
    using S = ValidationNodeV2;
    return json::record(
        "ValidationNodeV2",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("pythonSpecificationId", &S::python_specification_id),
        json::field("validation", &S::validation),
        json::field("dropInvalidRows", &S::drop_invalid_rows).skip_if_none());
  }
};

// Has no SQL specification id of its own, unlike TableLeafNode. The specification ids sit in
// validation_node, which is held by value, so a V2 table leaf cannot exist without one.
struct TableLeafNodeV2 {
  std::vector<TableLeafNodeColumnV2> columns;
  ValidationNodeV2 validation_node;

  bool operator==(const TableLeafNodeV2&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeV2;
    return json::record("TableLeafNodeV2", json::field("columns", &S::columns),
                        json::field("validationNode", &S::validation_node));
  }
};

// Shares TableMapping with SqlComputationNode but has no privacy filter, and adds the two log
// flags and a static content specification. A statement moved from one record to the other would
// thus lose its minimum row count.
struct SqliteComputationNode {
  std::string static_content_specification_id;
  std::string sqlite_specification_id;
  std::string statement;
  std::vector<TableMapping> dependencies;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const SqliteComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SqliteComputationNode;
    return json::record(
        "SqliteComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("sqliteSpecificationId", &S::sqlite_specification_id),
        json::field("statement", &S::statement), json::field("dependencies", &S::dependencies),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

// Carries one specification id and no static content id or log flags, so code that handles the
// computation nodes alike cannot count on those members.
struct PostComputationNode {
  std::string specification_id;
  std::string dependency;
  // Off unless the room asks for it. The schema uses the plain field form, so this initialiser
  // serves records built in C++ and is not declared as a JSON fallback.
  bool use_mock_backend = false;

  bool operator==(const PostComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = PostComputationNode;
    return json::record("PostComputationNode", json::field("specificationId", &S::specification_id),
                        json::field("dependency", &S::dependency),
                        json::field("useMockBackend", &S::use_mock_backend));
  }
};

// ---- participants -------------------------------------------------------------------------------

struct DataOwnerPermission {
  std::string node_id;
  bool operator==(const DataOwnerPermission&) const = default;
  static constexpr auto json_schema() {
    return json::record("DataOwnerPermission",
                        json::field("nodeId", &DataOwnerPermission::node_id));
  }
};

// Same shape as DataOwnerPermission but a separate type, which is what lets the variant below tell
// the two apart. Both kinds for one node id are two unequal permissions.
struct AnalystPermission {
  std::string node_id;
  bool operator==(const AnalystPermission&) const = default;
  static constexpr auto json_schema() {
    return json::record("AnalystPermission", json::field("nodeId", &AnalystPermission::node_id));
  }
};

// Names no node, so any two values are equal.
struct ManagerPermission {
  bool operator==(const ManagerPermission&) const = default;
  static constexpr auto json_schema() {
    // The type is given explicitly because there is no member pointer to deduce it from.
    return json::record<ManagerPermission>("ManagerPermission");
  }
};

struct ParticipantPermission {
  // Tags follow the order of the alternatives, as in ComputationNodeKind. A default-constructed
  // value is a DataOwnerPermission with no node id set, so it should be assigned before use.
  std::variant<DataOwnerPermission, AnalystPermission, ManagerPermission> value;

  bool operator==(const ParticipantPermission&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ParticipantPermission", &ParticipantPermission::value,
                        json::newtype<DataOwnerPermission>("dataOwner"),
                        json::newtype<AnalystPermission>("analyst"),
                        json::newtype<ManagerPermission>("manager"));
  }
};

struct Participant {
  std::string user;
  // The order carries meaning: KeptGrants takes the first room_count permissions as the room's and
  // the later ones as commits' grants, by index. With 2 from the room and 1 from a commit, the
  // grant is at index 2. Sorting, removing duplicates or inserting at the front would make kept
  // bytes stand for other permissions; new grants go at the end.
  std::vector<ParticipantPermission> permissions;

  bool operator==(const Participant&) const = default;
  static constexpr auto json_schema() {
    return json::record("Participant", json::field("user", &Participant::user),
                        json::field("permissions", &Participant::permissions));
  }
};

}  // namespace tzr::data_science::shared
