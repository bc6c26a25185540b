#pragma once
// The commit document of data science versions v0 and v1: one JSON shape,
// whose reader errors name the version's type.

#include <string>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/document_json.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/elements/enclave_specification.hpp"

namespace tzr::data_science::shared {

// The add-computation commit of a node model: the node, its analysts and the
// enclave specifications the commit brings.
template <FixedName Name, class NodeT>
struct BasicAddComputationCommit {
  NodeT node;
  std::vector<std::string> analysts;
  std::vector<EnclaveSpecification> enclave_specifications;

  bool operator==(const BasicAddComputationCommit&) const = default;
  static constexpr auto json_schema() {
    using S = BasicAddComputationCommit;
    return json::record(Name.view(), json::field("node", &S::node),
                        json::field("analysts", &S::analysts),
                        json::field("enclaveSpecifications", &S::enclave_specifications));
  }
};

template <FixedName Name, class AddT>
struct BasicCommitKind {
  std::variant<AddT> value;

  bool operator==(const BasicCommitKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &BasicCommitKind::value,
                        json::newtype<AddT>("addComputation"));
  }
};

using AddComputationCommit = BasicAddComputationCommit<"AddComputationCommit", Node>;
using DataScienceCommitKind = BasicCommitKind<"DataScienceCommitKind", AddComputationCommit>;

template <FixedName Name, class KindT = DataScienceCommitKind>
struct BasicDataScienceCommit {
  using Kind = KindT;

  std::string id;
  std::string name;
  std::string enclave_data_room_id;  // hexadecimal, decoded only when compiled
  std::string history_pin;           // hexadecimal, decoded only when compiled
  KindT kind;

  bool operator==(const BasicDataScienceCommit&) const = default;
  const auto& add_computation() const { return std::get<0>(kind.value); }
  static constexpr auto json_schema() {
    using S = BasicDataScienceCommit;
    return json::record(Name.view(), json::field("id", &S::id), json::field("name", &S::name),
                        json::field("enclaveDataRoomId", &S::enclave_data_room_id),
                        json::field("historyPin", &S::history_pin),
                        json::field("kind", &S::kind));
  }
};

}  // namespace tzr::data_science::shared

namespace tzr::json {

// A commit document is read and written in its version's own unit (document_json.hpp).
template <FixedName Name, class KindT>
struct Codec<data_science::shared::BasicDataScienceCommit<Name, KindT>>
    : data_science::shared::DocumentJson<data_science::shared::BasicDataScienceCommit<Name, KindT>> {
};

}  // namespace tzr::json
