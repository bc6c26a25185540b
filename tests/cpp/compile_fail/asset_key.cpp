// Compiled (never linked) by check_asset_keys.cmake with TZR_TEST_KEY set to
// a string literal and TZR_TEST_FORM choosing how the code names the key: the
// ways the sources name assets. A listed key must compile and any other must
// not.

#include <string_view>

#include "tzr/assets/assets.hpp"

#if TZR_TEST_FORM == 1
// A literal at the call.
std::string_view named() { return tzr::assets::get(TZR_TEST_KEY); }
#elif TZR_TEST_FORM == 2
// A named constant, as a pipeline keeps its script's key.
constexpr std::string_view kScript = TZR_TEST_KEY;
std::string_view named() { return tzr::assets::get(kScript); }
#elif TZR_TEST_FORM == 3
// Members of a settings record, as a generation's pipeline declares them.
struct Settings {
  tzr::assets::AssetKey script;
  tzr::assets::OptionalAssetKey validator;
};
constexpr Settings kSettings{.script = "matching/match.py", .validator = TZR_TEST_KEY};
std::string_view named() { return tzr::assets::get(*kSettings.validator); }
#else
#error "TZR_TEST_FORM must be 1, 2 or 3"
#endif
