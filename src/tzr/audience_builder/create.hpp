#pragma once
// The creation input of an audience builder room, one record per version:
// {"v0":{...}} to {"v6":{...}}, each read strictly by its version's reader.
// Versions whose creation this build does not offer (v0 to v4) are refused
// when their input is read.

#include <variant>

#include "tzr/audience_builder/v5/records.hpp"
#include "tzr/audience_builder/v6/records.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/versioned_compute.hpp"

namespace tzr::audience_builder::data_room {

template <int Version>
using NotBuiltCreation = media::NotBuiltVersion<"audience builder", Version>;

struct CreateAbMediaDcr {
  std::variant<NotBuiltCreation<0>, NotBuiltCreation<1>, NotBuiltCreation<2>, NotBuiltCreation<3>,
               NotBuiltCreation<4>, v5::CreateAbMediaV5, v6::CreateAbMediaV6>
      value;

  static constexpr auto json_schema() {
    using S = CreateAbMediaDcr;
    return json::tagged(
        "CreateAbMediaDcr", &S::value, json::newtype<NotBuiltCreation<0>>("v0"),
        json::newtype<NotBuiltCreation<1>>("v1"), json::newtype<NotBuiltCreation<2>>("v2"),
        json::newtype<NotBuiltCreation<3>>("v3"), json::newtype<NotBuiltCreation<4>>("v4"),
        json::newtype<v5::CreateAbMediaV5>("v5"), json::newtype<v6::CreateAbMediaV6>("v6"));
  }
};

}  // namespace tzr::audience_builder::data_room
