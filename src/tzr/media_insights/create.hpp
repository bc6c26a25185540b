#pragma once
// The creation parameters of a media insights room, one record per version:
// {"v0":{...}} to {"v5":{...}}, each read strictly by its version's reader.
// Versions whose creation this build does not offer yet (v0 to v4) are
// refused when their parameters are read.

#include <string>
#include <string_view>
#include <variant>

#include "tzr/json/codec.hpp"
#include "tzr/media_insights/v5/records.hpp"

namespace tzr::media_insights {

template <int Version>
struct NotBuiltCreation {
  bool operator==(const NotBuiltCreation&) const = default;
};

}  // namespace tzr::media_insights

namespace tzr::json {
template <int Version>
struct Codec<media_insights::NotBuiltCreation<Version>> {
  template <class Src>
  static media_insights::NotBuiltCreation<Version> read(Src& src) {
    Error error = Error::custom("media insights rooms of version v" + std::to_string(Version) +
                                " cannot be created by this build");
    if constexpr (requires { src.fix_position(error); }) src.fix_position(error);
    throw error;
  }
  static void write(Writer&, const media_insights::NotBuiltCreation<Version>&) {}
};
}  // namespace tzr::json

namespace tzr::media_insights::data_room {

struct CreateMediaInsightsDcr {
  std::variant<NotBuiltCreation<0>, NotBuiltCreation<1>, NotBuiltCreation<2>, NotBuiltCreation<3>,
               NotBuiltCreation<4>, v5::CreateMediaInsightsV5>
      value;

  static constexpr auto json_schema() {
    using S = CreateMediaInsightsDcr;
    return json::tagged(
        "CreateMediaInsightsDcr", &S::value, json::newtype<NotBuiltCreation<0>>("v0"),
        json::newtype<NotBuiltCreation<1>>("v1"), json::newtype<NotBuiltCreation<2>>("v2"),
        json::newtype<NotBuiltCreation<3>>("v3"), json::newtype<NotBuiltCreation<4>>("v4"),
        json::newtype<v5::CreateMediaInsightsV5>("v5"));
  }
};

}  // namespace tzr::media_insights::data_room
