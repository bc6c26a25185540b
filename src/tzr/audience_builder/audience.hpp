#pragma once
// Audiences of audience builder rooms, the graph of their references and the
// payloads that audience computations receive.
//
// An audience is one JSON object tagged by its "kind" ("advertiser",
// "lookalike" or "rulebased"), which may stand anywhere in the object (or
// first in the array form). Lookalike and rule-based audiences name the
// audience they start from in "source_ref"; rule-based audiences also name
// the audiences they combine with. "ALL_PUBLISHER_USERS" may stand wherever an
// id is expected and is never an audience.
//
// The rules of rule-based audiences (filters, combinators) are never
// evaluated here: they are read, kept and written back unchanged.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/json/codec.hpp"

namespace tzr::audience_builder::audience {

inline constexpr std::string_view kAllPublisherUsers = "ALL_PUBLISHER_USERS";

enum class CombineOperator : std::uint8_t { Intersect, Union, Diff };
enum class BooleanOp : std::uint8_t { And, Or };
enum class FilterOperator : std::uint8_t { ContainsAnyOf, ContainsNoneOf, ContainsAllOf, Empty, NotEmpty };
enum class Status : std::uint8_t { Ready, Published, PublishedAsIntermediate };

// The names of a data-less choice, in declaration order.
template <class E>
struct UnitNames;
template <>
struct UnitNames<CombineOperator> {
  static constexpr std::array<std::string_view, 3> names{"intersect", "union", "diff"};
};
template <>
struct UnitNames<BooleanOp> {
  static constexpr std::array<std::string_view, 2> names{"and", "or"};
};
template <>
struct UnitNames<FilterOperator> {
  static constexpr std::array<std::string_view, 5> names{
      "contains_any_of", "contains_none_of", "contains_all_of", "empty", "not_empty"};
};
template <>
struct UnitNames<Status> {
  static constexpr std::array<std::string_view, 3> names{"ready", "published",
                                                         "published_as_intermediate"};
};

struct AudienceFilter {
  FilterOperator filter_operator{};
  std::string attribute;
  std::optional<std::vector<std::string>> values;

  bool operator==(const AudienceFilter&) const = default;
  static constexpr auto json_schema() {
    using S = AudienceFilter;
    return json::record("AudienceFilter", json::field("operator", &S::filter_operator),
                        json::field("attribute", &S::attribute), json::field("values", &S::values));
  }
};

struct AudienceFilters {
  BooleanOp boolean_op{};
  std::vector<AudienceFilter> filters;

  bool operator==(const AudienceFilters&) const = default;
  static constexpr auto json_schema() {
    using S = AudienceFilters;
    return json::record("AudienceFilters", json::field("boolean_op", &S::boolean_op),
                        json::field("filters", &S::filters));
  }
};

struct AudienceCombinator {
  CombineOperator combine_operator{};
  std::string source_ref;
  std::optional<AudienceFilters> filters;

  bool operator==(const AudienceCombinator&) const = default;
  static constexpr auto json_schema() {
    using S = AudienceCombinator;
    return json::record("AudienceCombinator", json::field("operator", &S::combine_operator),
                        json::field("source_ref", &S::source_ref),
                        json::field("filters", &S::filters));
  }
};

// What may change during an audience's life without changing its users.
struct MutableAudienceData {
  std::string name;
  Status status{};
  std::optional<std::string> created_at;

  bool operator==(const MutableAudienceData&) const = default;
  static constexpr auto json_schema() {
    using S = MutableAudienceData;
    return json::record("MutableAudienceData", json::field("name", &S::name),
                        json::field("status", &S::status), json::field("created_at", &S::created_at));
  }
};

inline constexpr std::string_view kAudienceVariantPrefix = "struct variant ";

struct AdvertiserAudience {
  std::string id;
  std::string audience_type;
  std::optional<std::uint32_t> audience_size;
  std::optional<MutableAudienceData> mutable_data;

  bool operator==(const AdvertiserAudience&) const = default;
  static constexpr auto json_schema() {
    using S = AdvertiserAudience;
    // The size may also be left out of the array form; the record then
    // still needs its fourth element.
    return json::record("Audience::Advertiser", json::field("id", &S::id),
                        json::field("audience_type", &S::audience_type),
                        json::defaulted("audience_size", &S::audience_size),
                        json::field("mutable", &S::mutable_data))
        .expecting_prefix(kAudienceVariantPrefix);
  }
};

struct LookalikeAudience {
  std::string id;
  std::string source_ref;
  std::uint32_t reach = 0;
  std::optional<bool> exclude_seed_audience;
  std::optional<MutableAudienceData> mutable_data;

  bool operator==(const LookalikeAudience&) const = default;
  static constexpr auto json_schema() {
    using S = LookalikeAudience;
    return json::record("Audience::Lookalike", json::field("id", &S::id),
                        json::field("source_ref", &S::source_ref), json::field("reach", &S::reach),
                        json::field("exclude_seed_audience", &S::exclude_seed_audience),
                        json::field("mutable", &S::mutable_data))
        .expecting_prefix(kAudienceVariantPrefix);
  }
};

struct RuleBasedAudience {
  std::string id;
  std::string source_ref;
  std::optional<AudienceFilters> filters;
  std::optional<std::vector<AudienceCombinator>> combine;
  std::optional<MutableAudienceData> mutable_data;

  bool operator==(const RuleBasedAudience&) const = default;
  static constexpr auto json_schema() {
    using S = RuleBasedAudience;
    return json::record("Audience::RuleBased", json::field("id", &S::id),
                        json::field("source_ref", &S::source_ref),
                        json::field("filters", &S::filters), json::field("combine", &S::combine),
                        json::field("mutable", &S::mutable_data))
        .expecting_prefix(kAudienceVariantPrefix);
  }
};

// The values of "kind", in the order of the alternatives.
inline constexpr std::array<std::string_view, 3> kKindNames{"advertiser", "lookalike",
                                                            "rulebased"};

struct Audience {
  std::variant<AdvertiserAudience, LookalikeAudience, RuleBasedAudience> value;

  bool operator==(const Audience&) const = default;

  const std::string& id() const;
  bool is_lookalike() const { return value.index() == 1; }
  // The audience this one starts from; none for advertiser audiences.
  const std::string* source_ref() const;
  // The ids this audience depends on directly, in order: the source, then
  // each combinator's source (repetitions kept).
  std::vector<std::string_view> prerequisites() const;
  // A copy without the data that may change over the audience's life.
  Audience without_mutable_fields() const;
};

// One whole audience text. Throws json::Error.
Audience read_audience_json(std::string_view text);

// The audience to compute and the audiences it needs, as computations receive it.
struct RequestedAudiencePayload {
  std::string target_ref;
  std::vector<Audience> audiences;

  bool operator==(const RequestedAudiencePayload&) const = default;
  static constexpr auto json_schema() {
    using S = RequestedAudiencePayload;
    return json::record("RequestedAudiencePayload", json::field("target_ref", &S::target_ref),
                        json::field("audiences", &S::audiences));
  }
};

struct ParameterPayloads {
  RequestedAudiencePayload generate;
  std::optional<RequestedAudiencePayload> lal;

  static constexpr auto json_schema() {
    using S = ParameterPayloads;
    return json::record("ParameterPayloads", json::field("generate", &S::generate),
                        json::field("lal", &S::lal));
  }
};

// ---- queries over a list of audiences ----------------------------------------
// Where several audiences share an id, the last one in the list counts.
// Failures are thrown as QueryError, a plain message.

struct QueryError {
  std::string message;
};

// The ids the target depends on, directly or through others: never the
// target itself, an id of `stop` (whose prerequisites are not entered either)
// or the reserved source. Every reference below any audience of the list
// that no other audience names must be known, whatever the target.
std::set<std::string> get_audience_dependencies(std::string_view target,
                                                std::span<const Audience> audiences,
                                                const std::set<std::string, std::less<>>& stop);

// Whether the target or anything it depends on is a lookalike audience.
bool does_audience_depend_on_lookalike_audience(std::string_view target,
                                                std::span<const Audience> audiences);

// The "generate" payload (the target, or the seed of the lookalike audience
// involved, with what it needs) and, when a lookalike audience is involved,
// the "lal" payload (the target with what it needs down to that audience).
// Among several lookalike audiences the one with the smallest id is taken.
ParameterPayloads get_parameter_payloads(std::string_view target,
                                         std::span<const Audience> audiences);

}  // namespace tzr::audience_builder::audience

namespace tzr::json {

// The data-less choices: a name, or a one-member object whose value is null
// or empty ({"union": null}, {"union": {}}).
template <class E>
  requires requires { audience_builder::audience::UnitNames<E>::names; }
struct Codec<E> {
  static constexpr const auto& names = audience_builder::audience::UnitNames<E>::names;

  template <class Src>
  static E read(Src& src) {
    if constexpr (std::is_same_v<Src, ValueReader>) {
      return src.read_enum(names, [](std::size_t index, ValueReader::VariantAccess& access) {
        if (!access.bare()) {
          const Value& content = access.newtype().value();
          const bool empty_object =
              content.kind() == Value::Kind::Object && content.as_object().empty();
          if (!content.is_null() && !empty_object) {
            throw Error::invalid_type(unexpected_of(content), "unit variant");
          }
        }
        return static_cast<E>(index);
      });
    } else {
      const Value buffered = src.read_value();
      try {
        ValueReader tree(buffered);
        return read(tree);
      } catch (Error& e) {
        src.fix_position(e);
        throw;
      }
    }
  }
  static void write(Writer& w, E e) { w.name(names[static_cast<std::size_t>(e)]); }
};

template <>
struct Codec<audience_builder::audience::Audience> {
  using Audience = audience_builder::audience::Audience;

  // The body without "kind" (entries or elements) is collected first and read
  // as the kind's record once the whole audience was read.
  template <class Src>
  static Audience read(Src& src) {
    return src.read_struct(
        Expected{"internally tagged enum Audience"},
        [&](auto& map) {
          std::optional<std::size_t> kind;
          Value::Object body;
          std::string_view key;
          while (map.next_key(key)) {
            if (key == "kind") {
              if (kind) throw Error::duplicate_field("kind");
              auto&& value = map.value();
              kind = read_kind(value);
            } else {
              std::string name(key);
              auto&& value = map.value();
              body.emplace_back(std::move(name), value.read_value());
            }
          }
          if (!kind) throw Error::missing_field("kind");
          return from_body(*kind, Value::of_object(std::move(body)));
        },
        [&](auto& seq) {
          if (!seq.next()) throw Error::missing_field("kind");
          std::size_t kind = 0;
          {
            auto&& element = seq.element();
            kind = read_kind(element);
          }
          Value::Array body;
          while (seq.next()) {
            auto&& element = seq.element();
            body.push_back(element.read_value());
          }
          return from_body(kind, Value::of_array(std::move(body)));
        });
  }

  static void write(Writer& w, const Audience& audience);

 private:
  template <class Src>
  static std::size_t read_kind(Src& src) {
    const std::string_view name = src.read_str_view(Expected{"variant identifier"});
    for (std::size_t i = 0; i < audience_builder::audience::kKindNames.size(); ++i) {
      if (audience_builder::audience::kKindNames[i] == name) return i;
    }
    Error e = Error::unknown_variant(name, audience_builder::audience::kKindNames);
    if constexpr (requires { src.fix_position(e); }) src.fix_position(e);
    throw e;
  }
  static Audience from_body(std::size_t kind, const Value& body);
};

}  // namespace tzr::json
