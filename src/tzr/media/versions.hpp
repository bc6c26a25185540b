#pragma once
// The versions of a media room kind, read by one dispatch: each kind lists its
// versions in order from v0 in its own versions.hpp (an entry's place in the
// list is its version number), and its front creates, compiles and upgrades
// through that list only.
//
// An entry is one of:
// - a served version, the `Version` struct of the version's folder:
//     using Compute = <stored record>;
//     using Create = <creation form>;
//     static <created room> create(Create form);
//     static proto::data_room::DataRoom compile(const Compute&, <the room's context>...);
// - NotCompiled<Version>: created, read and upgraded, but not compiled yet;
// - NotServed<Record>: stored records are read and upgraded; creating such a
//   room is refused when its parameters are read, compiling it when asked.
// The list checks each entry's form when it is instantiated. An upgrade moves
// a record one version at a time, every field carried over.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/core/fixed_name.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/json/error.hpp"
#include "tzr/media/compute_record.hpp"
#include "tzr/media/consumer_requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encode_into.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::media {

// Reading and writing failures become CompileError with the JSON error's text.
template <class F>
auto json_step(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
}

// What creating a room of a wrapped kind gives: its feature list and
// consumer requirements, fixed for the room's life, and the stored record.
template <class Compute, class Requirements = ConsumerRequirements>
struct CreatedRoom {
  std::vector<std::string> features;
  Requirements consumes;
  Compute compute;
};

// The creation form of a version not created by this build: refused while it
// is read, e.g. "audience builder rooms of version v3 cannot be created by this build".
template <FixedName Kind, int Version>
struct NotBuiltVersion {
  bool operator==(const NotBuiltVersion&) const = default;
};

// A listed version whose stored records are read and upgraded only.
template <class Record>
struct NotServed {
  using Compute = Record;
};

// A listed version that is created but not compiled yet.
template <class V>
struct NotCompiled : V {};

namespace versions_detail {

inline constexpr std::string_view kTags[] = {"v0", "v1", "v2",  "v3",  "v4",  "v5",  "v6",  "v7",
                                             "v8", "v9", "v10", "v11", "v12", "v13", "v14", "v15"};

template <class E>
inline constexpr bool kNotServed = false;
template <class R>
inline constexpr bool kNotServed<NotServed<R>> = true;
template <class E>
inline constexpr bool kNotCompiled = false;
template <class V>
inline constexpr bool kNotCompiled<NotCompiled<V>> = true;

template <class E>
concept Creates = requires(typename E::Create form) { E::create(std::move(form)); };
template <class E>
concept Compiles = requires { &E::compile; };

// A served entry creates and compiles; NotCompiled marks one that creates only.
template <class E>
inline constexpr bool kWellFormed =
    kNotServed<E> || (Creates<E> && (Compiles<E> != kNotCompiled<E>));

template <FixedName Kind, class E, int N>
struct CreateOf {
  using type = typename E::Create;
};
template <FixedName Kind, class R, int N>
struct CreateOf<Kind, NotServed<R>, N> {
  using type = NotBuiltVersion<Kind, N>;
};

template <FixedName Kind, class Entries, class Seq>
struct Creates_;
template <FixedName Kind, class... E, std::size_t... I>
struct Creates_<Kind, std::tuple<E...>, std::index_sequence<I...>> {
  using type = std::variant<typename CreateOf<Kind, E, static_cast<int>(I)>::type...>;
};

template <class S, class V, std::size_t... I>
constexpr auto envelope(std::string_view name, V S::*member, std::index_sequence<I...>) {
  return json::tagged(name, member, json::newtype<std::variant_alternative_t<I, V>>(kTags[I])...);
}

}  // namespace versions_detail

// Calls f(index constant, alternative) for the variant's held alternative.
template <std::size_t I = 0, class Variant, class F>
decltype(auto) visit_indexed(Variant&& v, F&& f) {
  constexpr std::size_t count = std::variant_size_v<std::remove_cvref_t<Variant>>;
  if constexpr (I + 1 < count) {
    if (v.index() != I) return visit_indexed<I + 1>(std::forward<Variant>(v), std::forward<F>(f));
  }
  return f(std::integral_constant<std::size_t, I>{}, std::get<I>(std::forward<Variant>(v)));
}

// The variant V with T as one more alternative after its own.
template <class V, class T>
struct WithAlternative_;
template <class... A, class T>
struct WithAlternative_<std::variant<A...>, T> {
  using type = std::variant<A..., T>;
};
template <class V, class T>
using WithAlternative = typename WithAlternative_<V, T>::type;

// The JSON form of a versioned value: {"vN": value of version N}.
template <class S, class V>
constexpr auto version_envelope(std::string_view name, V S::*member) {
  static_assert(std::variant_size_v<V> <= std::size(versions_detail::kTags));
  return versions_detail::envelope(name, member,
                                   std::make_index_sequence<std::variant_size_v<V>>());
}

// One kind's versions. `Kind` names the kind in refusals ("media insights");
// `Counted` names what the list counts in a compile's refusal ("compute
// version": "media insights rooms of compute version v2 cannot be compiled by
// this build").
template <FixedName Kind, FixedName Counted, class... Entries>
struct VersionList {
  static_assert((versions_detail::kWellFormed<Entries> && ...),
                "a version entry is NotServed<Record>, NotCompiled<Version> or a Version with "
                "Compute, Create, create and compile");

  static constexpr std::size_t kCount = sizeof...(Entries);
  template <std::size_t I>
  using Entry = std::tuple_element_t<I, std::tuple<Entries...>>;

  // The stored record of each version.
  using Compute = std::variant<typename Entries::Compute...>;
  // The creation form of each version; a refusal for those not created.
  using Create = typename versions_detail::Creates_<Kind, std::tuple<Entries...>,
                                                    std::index_sequence_for<Entries...>>::type;

  // The version's created room, handed to `wrap` (which makes the kind's document).
  template <class Wrap>
  static auto create(Create form, Wrap&& wrap) {
    return visit_indexed(std::move(form),
                         [&]<std::size_t I>(std::integral_constant<std::size_t, I>, auto&& f) {
                           return create_version<I>(std::move(f), wrap);
                         });
  }

  // What `wrap` makes of a created room (of the last version, as of any).
  template <class Wrap>
  using Wrapped = decltype(std::declval<Wrap&>()(
      Entry<kCount - 1>::create(std::declval<typename Entry<kCount - 1>::Create>())));

  template <std::size_t I, class Form, class Wrap>
  static Wrapped<Wrap> create_version(Form form, Wrap&& wrap) {
    using E = Entry<I>;
    if constexpr (versions_detail::kNotServed<E>) {
      // Refused while the form is read (see NotBuiltVersion).
      throw CompileError(refusal(I, "version", "created"));
    } else {
      return wrap(E::create(std::move(form)));
    }
  }

  // The room of a stored record; `context` is what the kind's compiles take
  // besides the record (the room's features and requirements).
  template <class... Context>
  static proto::data_room::DataRoom compile(const Compute& compute, const Context&... context) {
    return visit_indexed(
        compute, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& record) {
          return compile_version<I>(record, [&] { return std::tie(context...); });
        });
  }

  // The room of a stored record of version I; `make_context` gives the
  // compile's other arguments as a tuple and is called only for a version
  // this build compiles (a refusal comes before anything they could raise).
  template <std::size_t I, class MakeContext>
  static proto::data_room::DataRoom compile_version(const typename Entry<I>::Compute& record,
                                                    MakeContext&& make_context) {
    using E = Entry<I>;
    if constexpr (versions_detail::Compiles<E>) {
      return std::apply([&](const auto&... context) { return E::compile(record, context...); },
                        make_context());
    } else {
      throw CompileError(refusal(I, Counted.view(), "compiled"));
    }
  }

  // The framed encoding of the room of a stored record: written as it is
  // built by an entry with `compile_encoded` (same arguments as `compile`),
  // else its room encoded.
  template <class... Context>
  static proto::EncodedBytes compile_encoded(const Compute& compute, const Context&... context) {
    const auto arguments = std::tie(context...);
    return visit_indexed(
        compute, [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& record) {
          return std::apply(
              [&](const auto&... c) { return compile_encoded_version<I>(record, c...); },
              arguments);
        });
  }

  template <std::size_t I, class... Context>
  static proto::EncodedBytes compile_encoded_version(const typename Entry<I>::Compute& record,
                                                     const Context&... context) {
    using E = Entry<I>;
    if constexpr (requires { E::compile_encoded(record, context...); }) {
      return E::compile_encoded(record, context...);
    } else {
      const proto::data_room::DataRoom room =
          compile_version<I>(record, [&] { return std::tie(context...); });
      proto::EncodedBytes out;
      proto::encode_with_length_prefix_into(room, [&](std::size_t size) {
        out = proto::EncodedBytes::for_writing(size);
        return out.data();
      });
      return out;
    }
  }

  // The record moved up to the last version, one step at a time.
  static Compute upgrade_to_latest(Compute compute) { return step_from<0>(std::move(compute)); }

 private:
  static std::string refusal(std::size_t version, std::string_view counted, std::string_view done) {
    return std::string(Kind.view()) + " rooms of " + std::string(counted) + " v" +
           std::to_string(version) + " cannot be " + std::string(done) + " by this build";
  }

  template <std::size_t I>
  static Compute step_from(Compute compute) {
    if constexpr (I + 1 == kCount) {
      return compute;
    } else {
      if (compute.index() == I) {
        using Next = typename Entry<I + 1>::Compute;
        Next next = carry_over<Next>(std::get<I>(std::move(compute)));
        compute.template emplace<I + 1>(std::move(next));
      }
      return step_from<I + 1>(std::move(compute));
    }
  }
};

// A kind's stored compute, {"vN": record}, and its creation parameters,
// {"vN": form}, over its list; `Name` is the type name reader errors show.
template <class List, FixedName Name>
struct VersionedCompute {
  typename List::Compute value;

  bool operator==(const VersionedCompute&) const = default;
  static constexpr auto json_schema() {
    return version_envelope(Name.view(), &VersionedCompute::value);
  }
};
template <class List, FixedName Name>
struct VersionedCreate {
  typename List::Create value;

  static constexpr auto json_schema() {
    return version_envelope(Name.view(), &VersionedCreate::value);
  }
};

}  // namespace tzr::media

namespace tzr::json {
template <FixedName Kind, int Version>
struct Codec<media::NotBuiltVersion<Kind, Version>> {
  template <class Src>
  static media::NotBuiltVersion<Kind, Version> read(Src& src) {
    Error error = Error::custom(std::string(Kind.view()) + " rooms of version v" +
                                std::to_string(Version) + " cannot be created by this build");
    if constexpr (requires { src.fix_position(error); }) src.fix_position(error);
    throw error;
  }
  static void write(Writer&, const media::NotBuiltVersion<Kind, Version>&) {}
};
}  // namespace tzr::json
