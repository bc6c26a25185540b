/*
 * Compute node messages are plain aggregates, each with a TZR_PROTO_MESSAGE list that gives its
 * members their wire tags. A ComputeNode joins a name, optional rate limiting and one alternative
 * of a variant, and that alternative carries the settings of its kind. Nothing here checks values
 * or ids; the structs only hold and describe data for the codec.
 */
#pragma once
// Compute nodes: the configuration element kind that declares one node of a
// room's computation graph (leaf, branch, parameter or airlock).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::data_room {

// Form of a branch's result. Any 32-bit number may be carried; only 0 and 1
// have names.
enum class ComputeNodeFormat : std::int32_t { Raw = 0, Zip = 1 };
// Null for a number without a name, so a caller must test the result before using it as text.
const char* debug_enum_name(ComputeNodeFormat format) noexcept;

// Has the same fields and tags as ComputeNodeParameter; only the tag in ComputeNode, 2 here and 4
// there, tells the two apart once encoded.
struct ComputeNodeLeaf {
  bool is_required = false;

  TZR_PROTO_MESSAGE(ComputeNodeLeaf, TZR_PROTO_FIELD(1, is_required))
};

struct ComputeNodeParameter {
  bool is_required = false;

  TZR_PROTO_MESSAGE(ComputeNodeParameter, TZR_PROTO_FIELD(1, is_required))
};

struct ComputeNodeProtocol {
  std::uint32_t version = 0;

  TZR_PROTO_MESSAGE(ComputeNodeProtocol, TZR_PROTO_FIELD(1, version))
};

struct ComputeNodeBranch {
  Bytes config{};  // a length-delimited worker configuration (workers/)
  std::vector<std::string> dependencies{};
  ComputeNodeFormat output_format = ComputeNodeFormat::Raw;
  // Optional, so an absent protocol stays distinct from a present one whose version is 0.
  std::optional<ComputeNodeProtocol> protocol{};
  std::string attestation_specification_id{};

  TZR_PROTO_MESSAGE(ComputeNodeBranch,
                    TZR_PROTO_FIELD(1, config),
                    TZR_PROTO_FIELD(2, dependencies),
                    TZR_PROTO_FIELD(3, output_format),
                    TZR_PROTO_FIELD(4, protocol),
                    TZR_PROTO_FIELD(5, attestation_specification_id))
};

struct ComputeNodeAirlock {
  std::uint64_t quota_bytes = 0;
  std::string airlocked_dependency{};

  TZR_PROTO_MESSAGE(ComputeNodeAirlock,
                    TZR_PROTO_FIELD(1, quota_bytes),
                    TZR_PROTO_FIELD(2, airlocked_dependency))
};

struct WindowRateLimitingConfig {
  std::uint32_t time_window_seconds = 0;
  std::uint32_t num_max_executions = 0;

  TZR_PROTO_MESSAGE(WindowRateLimitingConfig,
                    TZR_PROTO_FIELD(1, time_window_seconds),
                    TZR_PROTO_FIELD(2, num_max_executions))
};

struct RateLimitingConfig {
  // Holds monostate until a method is set, which is not the same as ComputeNode having no
  // rate_limiting at all.
  std::variant<std::monostate, WindowRateLimitingConfig> method{};

  TZR_PROTO_MESSAGE(RateLimitingConfig,
                    TZR_PROTO_ONEOF(method,
                                    TZR_PROTO_VARIANT(1, "Window", WindowRateLimitingConfig)))
};

// The kind (tags 2, 3, 4, 6) is written before rate_limiting (tag 5).
struct ComputeNode {
  std::string node_name{};
  std::optional<RateLimitingConfig> rate_limiting{};
  // The position of an alternative is not its tag: Parameter is index 2 with tag 4, while Branch
  // is index 3 with tag 3. Code must not turn index() into a wire tag.
  std::variant<std::monostate, ComputeNodeLeaf, ComputeNodeParameter, ComputeNodeBranch,
               ComputeNodeAirlock>
      node{};

  TZR_PROTO_MESSAGE(ComputeNode,
                    TZR_PROTO_FIELD(1, node_name),
                    TZR_PROTO_FIELD(5, rate_limiting),
                    TZR_PROTO_ONEOF(node,
                                    TZR_PROTO_VARIANT(2, "Leaf", ComputeNodeLeaf),
                                    TZR_PROTO_VARIANT(4, "Parameter", ComputeNodeParameter),
                                    TZR_PROTO_VARIANT(3, "Branch", ComputeNodeBranch),
                                    TZR_PROTO_VARIANT(6, "Airlock", ComputeNodeAirlock)))
};

}  // namespace tzr::proto::data_room
