#pragma once
// The commit document of data science versions v0 and v1: one JSON shape,
// whose reader errors name the version's type.

#include <string>

#include "tzr/core/enclave_specification.hpp"
#include "tzr/data_science/shared/model.hpp"

namespace tzr::data_science::shared {

template <FixedName Name>
struct BasicDataScienceCommit {
  std::string id;
  std::string name;
  std::string enclave_data_room_id;  // hexadecimal, decoded only when compiled
  std::string history_pin;           // hexadecimal, decoded only when compiled
  DataScienceCommitKind kind;

  bool operator==(const BasicDataScienceCommit&) const = default;
  const AddComputationCommit& add_computation() const {
    return std::get<AddComputationCommit>(kind.value);
  }
  static constexpr auto json_schema() {
    using S = BasicDataScienceCommit;
    return json::record(Name.view(), json::field("id", &S::id), json::field("name", &S::name),
                        json::field("enclaveDataRoomId", &S::enclave_data_room_id),
                        json::field("historyPin", &S::history_pin),
                        json::field("kind", &S::kind));
  }
};

}  // namespace tzr::data_science::shared
