#pragma once
// The grants of a media insights room whose members hold five roles
// (advertiser, publisher, observer, agency, data partner): the same from
// compute v0 to v5, but for which features open the audience lists and what
// the model-quality report grants, which each generation adds after these.

#include "tzr/media/grants.hpp"

namespace tzr::media_insights {

struct MemberGrantSwitches {
  bool debug_mode = false;
  bool advertiser_audience_download = false;
  // The data partner, not the advertiser, supplies the audiences.
  bool data_partner = false;
  bool insights = false;
  // The audience computations and lists are in the room (lookalike or an
  // overlap-based targeting).
  bool audience_lists = false;
};

// Gives the grants, in the order the room lists them.
void give_member_grants(media::Grants& grants, const MemberGrantSwitches& room);

}  // namespace tzr::media_insights
