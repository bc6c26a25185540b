#pragma once
// The configuration file that a matching node publishes for its script: the
// node's query, the matched datasets' paths and the fixed noise parameters.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::data_science::shared {

// The matching query: or / equals / and over sub-expressions, or a column reference.
struct Expr {
  std::variant<std::vector<Expr>, std::vector<Expr>, std::vector<Expr>, std::string> value;

  bool operator==(const Expr&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("Expr", &Expr::value, json::newtype<std::vector<Expr>>("or"),
                        json::newtype<std::vector<Expr>>("=="),
                        json::newtype<std::vector<Expr>>("and"), json::newtype<std::string>("var"));
  }
};

struct MatchingComputeNodeConfig {
  Expr query;
  std::vector<std::string> dependency_paths;
  // Noise of the published counts; never taken from the node.
  std::uint16_t round = 100;
  std::uint8_t epsilon = 1;
  std::uint8_t sensitivity = 10;

  // Reads the node's config text (only its "query" counts); any failure is
  // "Failed to deserialise Match node config".
  static MatchingComputeNodeConfig try_from(const MatchingComputationNode& node);
  void set_dependency_paths(std::vector<std::string> paths) {
    dependency_paths = std::move(paths);
  }
  // The compact JSON that the matching script reads.
  proto::Bytes to_json() const;

  static constexpr auto json_schema() {
    using S = MatchingComputeNodeConfig;
    return json::record("MatchingComputeNodeConfig", json::field("query", &S::query),
                        json::field("round", &S::round), json::field("epsilon", &S::epsilon),
                        json::field("sensitivity", &S::sensitivity),
                        json::field("dependency_paths", &S::dependency_paths));
  }
};

}  // namespace tzr::data_science::shared
