#pragma once
// The room output of the media kinds' compile steps: the one every room kind
// shares (proto/data_room/room_output.hpp), named here as the media code
// always has.

#include "tzr/proto/data_room/room_output.hpp"

namespace tzr::media {

using proto::data_room::RoomOutput;
using proto::data_room::write_room;

}  // namespace tzr::media
