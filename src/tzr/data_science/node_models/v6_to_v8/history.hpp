#pragma once
// The lookups a commit compile of rooms on the V6 node model asks of its
// context: the valid history pins, and a participant as it stood at a pin.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/node_models/v6_to_v8/model.hpp"

namespace tzr::data_science::v6::shared {

// The commit compile context of rooms on the V6 node model; CommitT is the
// commit record of the room version.
template <class CommitT>
using CommitCompileContextV6 = ds::HistoryContext<CommitT, NodeV6>;

// SHA-256 of the room id, then the pin after each compiled commit, in order.
template <class CommitT>
std::vector<ds::HistoryPin> all_pins(const CommitCompileContextV6<CommitT>& context,
                                     std::span<const std::uint8_t> data_room_id) {
  return context.all_pins(data_room_id);
}

// The participant `user` in force at `pin` (the room's initial participants
// at the room id's digest, those after a compiled commit at its pin); none
// when the user was no participant then. Any other pin is refused.
template <class CommitT>
std::optional<Participant> participant_at_history_pin(
    const CommitCompileContextV6<CommitT>& context, std::span<const std::uint8_t> data_room_id,
    std::span<const std::uint8_t> pin, const std::string& user) {
  if (pin.size() == 32) {
    const std::vector<ds::HistoryPin> pins = context.all_pins(data_room_id);
    for (std::size_t state = 0; state < pins.size(); ++state) {
      if (std::equal(pins[state].begin(), pins[state].end(), pin.begin())) {
        return context.participant_at(state, user);
      }
    }
  }
  throw CompileError("History pin does not refer to an existing history");
}

}  // namespace tzr::data_science::v6::shared
