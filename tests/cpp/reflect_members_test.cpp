// Member counting over the kinds of members that records and messages hold.
// Counted at compile time: a wrong count fails the build of the tests.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/json/codec.hpp"
#include "tzr/proto/wire.hpp"
#include "tzr/reflect/members.hpp"

namespace {

using tzr::reflect::kUncounted;
using tzr::reflect::member_count_v;

struct Empty {};
struct One {
  int a;
};
struct Inner {
  std::string s;
  int x = 1;
};
enum class Kind : std::int32_t { A };
// Every member kind that must count as one: strings, optionals (whose
// converting constructor competes with the probe), variants (whose converting
// constructor does not), containers, nested aggregates (never spread by brace
// elision), std::array, move-only members and members with defaults.
struct Many {
  std::string a;
  std::optional<std::string> b;
  std::variant<std::monostate, Inner, One> c;
  std::vector<Inner> d;
  std::map<std::string, int> e;
  Inner f;
  bool g = false;
  float h = 0;
  std::optional<Inner> i;
  tzr::json::Lenient<Inner> j;
  std::array<int, 3> k;
  std::uint8_t l = 1;
  std::variant<std::vector<int>, std::vector<int>, std::string> m;
  std::unique_ptr<int> n;
  Kind o = Kind::A;
  std::optional<std::variant<int, std::string>> p;
  tzr::proto::Bytes q;
  bool operator==(const Many&) const = default;
  static constexpr auto json_schema() { return 0; }
};
struct Nested {
  Many m;
  Inner i;
  One o;
};
struct NoDefault {
  struct Explicit {
    explicit Explicit(int) {}
  };
  Explicit w;
  int x;
};
struct Reference {
  const std::string& r;
  int x;
};
struct Derived : Inner {
  int y;
};
struct DerivedFromEmpty : Empty {
  int y;
};
struct WithConstructor {
  explicit WithConstructor(int) {}
  int q = 0;
};
class WithPrivate {
  int hidden_ = 0;

 public:
  int shown = 0;
};

static_assert(member_count_v<Empty> == 0);
static_assert(member_count_v<One> == 1);
static_assert(member_count_v<Inner> == 2);
static_assert(member_count_v<Many> == 17);
static_assert(member_count_v<Nested> == 3);
static_assert(member_count_v<NoDefault> == 2);
static_assert(member_count_v<Reference> == 2);
static_assert(member_count_v<Derived> == kUncounted);
static_assert(member_count_v<DerivedFromEmpty> == kUncounted);
static_assert(member_count_v<WithConstructor> == kUncounted);
static_assert(member_count_v<WithPrivate> == kUncounted);

}  // namespace
