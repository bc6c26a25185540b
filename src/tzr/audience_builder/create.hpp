#pragma once
// The creation input of an audience builder room, one record per version:
// {"v0":{...}} to {"v6":{...}}, each read strictly by its version's reader.
// Versions whose creation this build does not offer are refused when their
// input is read.

#include <variant>

#include "tzr/json/codec.hpp"
#include "tzr/media/versioned_compute.hpp"

namespace tzr::audience_builder::data_room {

template <int Version>
using NotBuiltCreation = media::NotBuiltVersion<"audience builder", Version>;

struct CreateAbMediaDcr {
  std::variant<NotBuiltCreation<0>, NotBuiltCreation<1>, NotBuiltCreation<2>, NotBuiltCreation<3>,
               NotBuiltCreation<4>, NotBuiltCreation<5>, NotBuiltCreation<6>>
      value;

  static constexpr auto json_schema() {
    using S = CreateAbMediaDcr;
    return json::tagged(
        "CreateAbMediaDcr", &S::value, json::newtype<NotBuiltCreation<0>>("v0"),
        json::newtype<NotBuiltCreation<1>>("v1"), json::newtype<NotBuiltCreation<2>>("v2"),
        json::newtype<NotBuiltCreation<3>>("v3"), json::newtype<NotBuiltCreation<4>>("v4"),
        json::newtype<NotBuiltCreation<5>>("v5"), json::newtype<NotBuiltCreation<6>>("v6"));
  }
};

}  // namespace tzr::audience_builder::data_room
