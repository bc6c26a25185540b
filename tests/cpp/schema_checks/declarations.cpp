// Declarations that the schema checks must refuse, one per CASE_ macro, each
// next to the correct declaration it breaks; compiled without a CASE_ macro
// the file must build. CMakeLists.txt runs the compiler once per case and
// expects the check's own message (see expect_compile.cmake).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/json/codec.hpp"
#include "tzr/proto/codec.hpp"

namespace json = tzr::json;

namespace checks {

// Leaf and Branch are unrelated types that each describe themselves completely, so either one can
// fill an alternative of NodeKind. A wrong pairing there is therefore a fault of NodeKind's
// declaration, not of these two.
struct Leaf {
  std::string id;
  static constexpr auto json_schema() { return json::record("Leaf", json::field("id", &Leaf::id)); }
};
struct Branch {
  std::vector<std::string> children;
  static constexpr auto json_schema() {
    return json::record("Branch", json::field("children", &Branch::children));
  }
};

// Two variant names swapped: both alternatives read with a codec, so without
// the types this compiled and read {"leaf": ...} as a Branch.
struct NodeKind {
  // The schema must list its names in the order of these alternatives: position 0 is Leaf and
  // position 1 is Branch.
  std::variant<Leaf, Branch> value;
  static constexpr auto json_schema() {
#ifdef CASE_JSON_SWAPPED_NAMES
    // The names keep their places and only the types trade: position 0 says Branch while the
    // variant holds Leaf there, and position 1 the reverse. The check has to compare types
    // position by position, as the number of entries is still right.
    return json::tagged("NodeKind", &NodeKind::value, json::newtype<Branch>("leaf"),
                        json::newtype<Leaf>("branch"));
#else
    return json::tagged("NodeKind", &NodeKind::value, json::newtype<Leaf>("leaf"),
                        json::newtype<Branch>("branch"));
#endif
  }
};

struct Flag {
  // On and Off are empty, so a mix-up loses no data that a reader could notice. They are separate
  // types so that the compiler can tell the two apart.
  struct On {};
  struct Off {};
  std::variant<On, Off, std::string> value;
  static constexpr auto json_schema() {
#ifdef CASE_JSON_ADJACENT_SWAPPED_UNITS
    // Both unit entries exist and the count of three is right, but "ON" is tied to Off, the second
    // alternative. The string entry stays correct, so the swapped units are the only error in this
    // case.
    return json::adjacent("Flag", "type", "value", &Flag::value, json::unit<Off>("ON"),
                          json::unit<On>("OFF"), json::newtype<std::string>("NAMED"));
#else
    return json::adjacent("Flag", "type", "value", &Flag::value, json::unit<On>("ON"),
                          json::unit<Off>("OFF"), json::newtype<std::string>("NAMED"));
#endif
  }
};

// A record over nested records, optionals, choices and lists.
struct Node {
  std::string id;
  std::optional<std::string> note;
  NodeKind kind;
  std::vector<Flag> flags;
  // The document that main reads has no "required" key. The schema declares this member as
  // defaulted, unlike the four plain fields before it.
  bool required = false;
  static constexpr auto json_schema() {
    using S = Node;
#if defined(CASE_JSON_MISSING_MEMBER)
    // Four of the five members are named. The schema neither declares nor skips required.
    return json::record("Node", json::field("id", &S::id), json::field("note", &S::note),
                        json::field("kind", &S::kind), json::field("flags", &S::flags));
#elif defined(CASE_JSON_MEMBER_TWICE)
    // Five entries for five members, so comparing counts alone would let this pass: note appears
    // twice, under two different names, and required not at all.
    return json::record("Node", json::field("id", &S::id), json::field("note", &S::note),
                        json::field("kind", &S::kind), json::field("flags", &S::flags),
                        json::field("optional", &S::note));
#elif defined(CASE_JSON_EXTRA_SKIP)
    // All five members are declared and note is also listed as skipped, which makes six mentions
    // for five members.
    return json::record("Node", json::field("id", &S::id), json::field("note", &S::note),
                        json::field("kind", &S::kind), json::field("flags", &S::flags),
                        json::defaulted("required", &S::required))
        .skips(&S::note);
#else
    return json::record("Node", json::field("id", &S::id), json::field("note", &S::note),
                        json::field("kind", &S::kind), json::field("flags", &S::flags),
                        json::defaulted("required", &S::required));
#endif
  }
};

// A member kept out of the document on purpose says so.
struct Cached {
  std::string text;
  std::size_t length_cache = 0;
  static constexpr auto json_schema() {
#ifdef CASE_JSON_UNDECLARED_SKIP
    // Only one of the two members is mentioned. Leaving out length_cache must be stated with
    // skips, as in the other branch.
    return json::record("Cached", json::field("text", &Cached::text));
#else
    return json::record("Cached", json::field("text", &Cached::text)).skips(&Cached::length_cache);
#endif
  }
};

// A base class hides members from counting: the count is stated.
struct Named {
  std::string name;
};
// The type is passed explicitly as record<Described> because &Described::name has the type
// std::string Named::*, so the member pointers do not agree on one struct.
struct Described : Named {
  std::string description;
  static constexpr auto json_schema() {
#if defined(CASE_JSON_BASE_UNSTATED)
    // Both fields are listed correctly. The stated member count is the only thing taken away from
    // the correct declaration.
    return json::record<Described>("Described", json::field("name", &Described::name),
                                   json::field("description", &Described::description));
#else
    // The count covers the inherited name as well as description, hence 2. It has to be changed by
    // hand whenever a member is added to either struct.
    return json::record<Described>("Described", json::field("name", &Described::name),
                                   json::field("description", &Described::description))
        .members(2);
#endif
  }
};

struct Inner {
  std::uint32_t count = 0;
  TZR_PROTO_MESSAGE(Inner, TZR_PROTO_FIELD(1, count))
};
struct Other {
  std::string text;
  TZR_PROTO_MESSAGE(Other, TZR_PROTO_FIELD(1, text))
};

struct Message {
  std::string name;
  std::optional<Inner> inner;
  // std::monostate comes first and stands for no choice. It gets no entry in the schema, so entry
  // 0 of the oneof belongs to alternative 1 and entry 1 to alternative 2.
  std::variant<std::monostate, Inner, Other> choice;
  // The missing-field case leaves this member out. The field-twice case gives its number 5 to a
  // second entry for name, so there are still four entries for four members and a plain count
  // would not notice.
  std::vector<std::string> tags;

#if defined(CASE_PROTO_SWAPPED_VARIANTS)
  // Names and numbers stay in place while Inner and Other trade places, so number 3 would be tied
  // to the second message type instead of the first.
  TZR_PROTO_MESSAGE(Message, TZR_PROTO_FIELD(1, name), TZR_PROTO_FIELD(2, inner),
                    TZR_PROTO_ONEOF(choice, TZR_PROTO_VARIANT(3, "inner", Other),
                                    TZR_PROTO_VARIANT(4, "other", Inner)),
                    TZR_PROTO_FIELD(5, tags))
#elif defined(CASE_PROTO_MISSING_FIELD)
  TZR_PROTO_MESSAGE(Message, TZR_PROTO_FIELD(1, name), TZR_PROTO_FIELD(2, inner),
                    TZR_PROTO_ONEOF(choice, TZR_PROTO_VARIANT(3, "inner", Inner),
                                    TZR_PROTO_VARIANT(4, "other", Other)))
#elif defined(CASE_PROTO_FIELD_TWICE)
  TZR_PROTO_MESSAGE(Message, TZR_PROTO_FIELD(1, name), TZR_PROTO_FIELD(2, inner),
                    TZR_PROTO_ONEOF(choice, TZR_PROTO_VARIANT(3, "inner", Inner),
                                    TZR_PROTO_VARIANT(4, "other", Other)),
                    TZR_PROTO_FIELD(5, name))
#else
  TZR_PROTO_MESSAGE(Message, TZR_PROTO_FIELD(1, name), TZR_PROTO_FIELD(2, inner),
                    TZR_PROTO_ONEOF(choice, TZR_PROTO_VARIANT(3, "inner", Inner),
                                    TZR_PROTO_VARIANT(4, "other", Other)),
                    TZR_PROTO_FIELD(5, tags))
#endif
};

#ifdef CASE_PROTO_BASE_CLASS
// The type exists only in its own case, because the declaration is meant to be refused. Its schema
// lists extra alone and says nothing of the inherited count.
struct DerivedMessage : Inner {
  std::string extra;
  TZR_PROTO_MESSAGE(DerivedMessage, TZR_PROTO_FIELD(2, extra))
};
#endif

}  // namespace checks

// Uses every declaration, so that each check is instantiated.
int main() {
  using namespace checks;
  // Reading and writing back instantiates both directions of the codec for Node and the types
  // nested in it.
  const std::string node = json::to_string(json::from_text<Node>(
      R"({"id":"a","note":null,"kind":{"leaf":{"id":"b"}},"flags":[{"type":"ON"}]})"));
  const std::string more = json::to_string(json::from_text<Cached>(R"({"text":"t"})")) +
                           json::to_string(json::from_text<Described>(R"({"name":"n","description":"d"})"));
  Message m;
  m.choice = Other{"x"};
  const auto bytes = tzr::proto::encode_message(m);
#ifdef CASE_PROTO_BASE_CLASS
  // Encoding a value makes the compiler instantiate the schema of DerivedMessage; declaring the
  // type alone might not reach the check.
  const auto derived = tzr::proto::encode_message(DerivedMessage{});
#endif
  return node.empty() || more.empty() || bytes.empty() ? 1 : 0;
}
