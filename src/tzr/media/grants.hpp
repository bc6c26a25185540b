#pragma once
// Grants handed to a media room's role lists one by one, without a value for
// each. A room written as it is built encodes each grant once, straight from
// the node id, into the list of every role that receives it; a room built as
// values gets the same grants as PermissionEntry values (handed to the state
// by `finish`). Either way the role lists hold the grants in the order they
// were given.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tzr/media/compiler_state.hpp"

namespace tzr::media {

// Role flags, bit i for the role at index i of the state's role lists.
namespace role {
constexpr unsigned ADVERTISER = 1U << 0;
constexpr unsigned PUBLISHER = 1U << 1;
constexpr unsigned OBSERVER = 1U << 2;
constexpr unsigned AGENCY = 1U << 3;
constexpr unsigned DATA_PARTNER = 1U << 4;
constexpr unsigned MODEL_QUALITY = 1U << 5;
constexpr unsigned FOUR_ROLES = ADVERTISER | PUBLISHER | OBSERVER | AGENCY;
// Every member of a room with data partners; the model-quality user is no member.
constexpr unsigned FIVE_ROLES = FOUR_ROLES | DATA_PARTNER;
}  // namespace role

// The permissions that name no node; each value is its field in Permission.
enum class RoomWide : std::uint32_t {
  RetrieveDataRoom = 3,
  RetrieveAuditLog = 4,
  UpdateDataRoomStatus = 6,
  RetrievePublishedDatasets = 7,
  ExecuteDevelopmentCompute = 10,
};

class Grants {
 public:
  explicit Grants(CompilerState& state);

  // Run the computation `node` + `suffix` (a debug companion is named by its
  // container and a suffix, which need not be joined first).
  void execute(std::string_view node, unsigned roles, std::string_view suffix = {});
  // Read the result of `node` + `suffix`.
  void retrieve(std::string_view node, unsigned roles, std::string_view suffix = {});
  // Both of the above.
  void run_and_read(std::string_view node, unsigned roles, std::string_view suffix = {}) {
    execute(node, roles, suffix);
    retrieve(node, roles, suffix);
  }
  // Upload a dataset to the leaf `leaf`.
  void upload(std::string_view leaf, unsigned roles);
  void room_wide(RoomWide permission, unsigned roles);
  // For every container node the state recorded, in order: run and read its
  // log, then run and read its timer report.
  void debug_companions(unsigned roles);
  // Hands the grants given so far to the state's role lists. Call once, at
  // the end.
  void finish();

 private:
  void add(std::uint32_t kind, std::string_view id, std::string_view suffix, unsigned roles);
  // With a writer: appends the run of grants given to `run_roles_` (written
  // into the first of those roles' lists from `run_start_` on) to the lists
  // of the other roles.
  void end_run();

  CompilerState* state_;
  std::vector<PermissionEntry> entries_;
  // Consecutive grants to the same roles are written once, into the first
  // role's list, and copied to the others as one block when the roles
  // change: the debug companions alone give four grants per container to
  // every member.
  unsigned run_roles_ = 0;
  unsigned run_first_ = 0;
  std::size_t run_start_ = 0;
};

}  // namespace tzr::media
