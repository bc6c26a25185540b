#pragma once
// The record shapes that every data science version repeats with its own node
// and configuration types: the node and its leaf and computation halves, the
// interactive room and the room envelope. Each version names its records (the
// name is what its JSON reader errors say) and picks the types inside; a
// version folder then holds only what is new in it.

#include <string>
#include <variant>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/document_json.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::shared {

struct RawLeafNode {
  bool operator==(const RawLeafNode&) const = default;
  static constexpr auto json_schema() { return json::record<RawLeafNode>("RawLeafNode"); }
};

// A leaf holds raw data or a table of the version's table record.
template <FixedName Name, class TableT>
struct BasicLeafNodeKind {
  std::variant<RawLeafNode, TableT> value;

  bool operator==(const BasicLeafNodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &BasicLeafNodeKind::value, json::newtype<RawLeafNode>("raw"),
                        json::newtype<TableT>("table"));
  }
};

template <FixedName Name, class KindT>
struct BasicLeafNode {
  bool is_required = false;
  KindT kind;

  bool operator==(const BasicLeafNode&) const = default;
  static constexpr auto json_schema() {
    return json::record(Name.view(), json::field("isRequired", &BasicLeafNode::is_required),
                        json::field("kind", &BasicLeafNode::kind));
  }
};

template <FixedName Name, class KindT>
struct BasicComputationNode {
  KindT kind;

  bool operator==(const BasicComputationNode&) const = default;
  static constexpr auto json_schema() {
    return json::record(Name.view(), json::field("kind", &BasicComputationNode::kind));
  }
};

template <FixedName Name, class LeafT, class ComputationT>
struct BasicNodeKind {
  std::variant<LeafT, ComputationT> value;

  bool operator==(const BasicNodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &BasicNodeKind::value, json::newtype<LeafT>("leaf"),
                        json::newtype<ComputationT>("computation"));
  }
};

template <FixedName Name, class KindT>
struct BasicNode {
  std::string id;
  std::string name;
  KindT kind;

  bool operator==(const BasicNode&) const = default;
  static constexpr auto json_schema() {
    return json::record(Name.view(), json::field("id", &BasicNode::id),
                        json::field("name", &BasicNode::name),
                        json::field("kind", &BasicNode::kind));
  }
};

// The interactive room of versions whose commits can be merged automatically
// (v1 on).
template <FixedName Name, class ConfigurationT, class CommitT>
struct BasicInteractiveDataRoom {
  ConfigurationT initial_configuration;
  std::vector<CommitT> commits;
  bool enable_automerge_feature = false;

  static constexpr auto json_schema() {
    using S = BasicInteractiveDataRoom;
    return json::record(Name.view(), json::field("initialConfiguration", &S::initial_configuration),
                        json::field("commits", &S::commits),
                        json::field("enableAutomergeFeature", &S::enable_automerge_feature));
  }
};

// A room of one version: its configuration alone, or an interactive room.
template <FixedName Name, class ConfigurationT, class InteractiveT>
struct BasicDataRoom {
  std::variant<ConfigurationT, InteractiveT> value;

  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &BasicDataRoom::value, json::newtype<ConfigurationT>("static"),
                        json::newtype<InteractiveT>("interactive"));
  }
};

}  // namespace tzr::data_science::shared

namespace tzr::json {

// A room document is read and written in its version's own unit (document_json.hpp).
template <FixedName Name, class ConfigurationT, class InteractiveT>
struct Codec<data_science::shared::BasicDataRoom<Name, ConfigurationT, InteractiveT>>
    : data_science::shared::DocumentJson<
          data_science::shared::BasicDataRoom<Name, ConfigurationT, InteractiveT>> {};

}  // namespace tzr::json
