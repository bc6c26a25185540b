#include "tzr/data_science/shared/matching_config.hpp"

#include "tzr/core/bytes.hpp"

namespace tzr::data_science::shared {
namespace {

// What is read from the node: the query alone; every other key is skipped.
struct QueryOnly {
  Expr query;
  static constexpr auto json_schema() {
    return json::record("MatchingComputeNodeConfig", json::field("query", &QueryOnly::query));
  }
};

}  // namespace

MatchingComputeNodeConfig MatchingComputeNodeConfig::try_from(
    const MatchingComputationNode& node) {
  try {
    MatchingComputeNodeConfig config;
    config.query = json::from_text<QueryOnly>(node.config).query;
    return config;
  } catch (const json::Error&) {
    throw CompileError("Failed to deserialise Match node config");
  }
}

proto::Bytes MatchingComputeNodeConfig::to_json() const {
  const std::string text = json::to_string(*this);
  return bytes_of(text);
}

}  // namespace tzr::data_science::shared
