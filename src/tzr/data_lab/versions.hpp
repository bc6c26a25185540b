#pragma once
// The data lab compute versions in order from v0, the one list that the front
// reads: the stored compute records and create forms are the variants of its
// entries, and compiling a record dispatches on its version through it. An
// entry's place in the list is its version number. An entry is
//
//   Compiled<Record, Form, profile>  compiled by the shared compiler under
//                                    the version's profile (profiles.cpp);
//   NotCompiled<Record, Form>        created, read and updated, but refused
//                                    when compiled.
//
// Serving a version is giving it a profile and naming it here.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"
#include "tzr/data_lab/profiles.hpp"
#include "tzr/data_lab/records.hpp"
#include "tzr/data_lab/shared/compiler.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::data_lab {

template <class Record, class Form, const shared::Profile& kProfile>
struct Compiled {
  using Compute = Record;
  using Create = Form;
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const shared::FeatureSet& features,
                                            const feature::Requirements& provides) {
    return shared::compile_compute(compute, features, provides, kProfile);
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const shared::FeatureSet& features,
                                             const feature::Requirements& provides) {
    return shared::compile_compute_encoded(compute, features, provides, kProfile);
  }
};

template <class Record, class Form>
struct NotCompiled {
  using Compute = Record;
  using Create = Form;
};

// clang-format off
using Versions = std::tuple<
    Compiled<v0::DataLabComputeV0, v0::CreateDataLabComputeV0, profiles::kV0>,
    Compiled<v1::DataLabComputeV1, v1::CreateDataLabComputeV1, profiles::kV1>,
    Compiled<v2::DataLabComputeV2, v2::CreateDataLabComputeV2, profiles::kV2>,
    Compiled<v3::DataLabComputeV3, v3::CreateDataLabComputeV3, profiles::kV3>,
    Compiled<v4::DataLabComputeV4, v4::CreateDataLabComputeV4, profiles::kV4>,
    Compiled<v5::DataLabComputeV5, v5::CreateDataLabComputeV5, profiles::kV5>,
    Compiled<v6::DataLabComputeV6, v6::CreateDataLabComputeV6, profiles::kV6>,
    Compiled<v7::DataLabComputeV7, v7::CreateDataLabComputeV7, profiles::kV7>,
    Compiled<v8::DataLabComputeV8, v8::CreateDataLabComputeV8, profiles::kV8>,
    Compiled<v9::DataLabComputeV9, v9::CreateDataLabComputeV9, profiles::kV9>,
    Compiled<v10::DataLabComputeV10, v10::CreateDataLabComputeV10, profiles::kV10>>;
// clang-format on

// ---- derived from the list ------------------------------------------------------------

inline constexpr std::size_t kVersionCount = std::tuple_size_v<Versions>;
inline constexpr std::string_view kVersionTags[] = {"v0", "v1", "v2", "v3", "v4", "v5",
                                                    "v6", "v7", "v8", "v9", "v10"};
static_assert(std::size(kVersionTags) == kVersionCount);

template <std::size_t N>
using VersionAt = std::tuple_element_t<N, Versions>;

template <class E>
concept CompiledVersion = requires { &E::compile; };

namespace versions_detail {
template <template <class> class Part, class List>
struct Alternatives;
template <template <class> class Part, class... E>
struct Alternatives<Part, std::tuple<E...>> {
  using type = std::variant<Part<E>...>;
};
template <class E>
using ComputeOf = typename E::Compute;
template <class E>
using CreateOf = typename E::Create;

template <class S, class V, std::size_t... I>
constexpr auto envelope(std::string_view name, V S::*member, std::index_sequence<I...>) {
  return json::tagged(name, member,
                      json::newtype<std::variant_alternative_t<I, V>>(kVersionTags[I])...);
}

template <class Form, class List>
struct CreatedBy;
template <class Form, class... E>
struct CreatedBy<Form, std::tuple<E...>> {
  static constexpr std::size_t index = [] {
    std::size_t i = 0;
    ((std::is_same_v<Form, typename E::Create> ? false : (++i, true)) && ...);
    return i;
  }();
  static_assert(index < sizeof...(E), "not the create form of a listed version");
  using type = std::tuple_element_t<index, std::tuple<E...>>;
};

inline std::string refusal(std::size_t version) {
  return "data labs of compute version v" + std::to_string(version) +
         " cannot be compiled by this build";
}

// The room of the record of version I or later, as a value or (`encoded`)
// written as it is built.
template <std::size_t I, bool encoded, class Computes>
auto compile_from(const Computes& computes, const shared::FeatureSet& features,
                  const feature::Requirements& provides)
    -> std::conditional_t<encoded, proto::EncodedBytes, proto::data_room::DataRoom> {
  if constexpr (I + 1 < kVersionCount) {
    if (computes.index() != I) return compile_from<I + 1, encoded>(computes, features, provides);
  }
  if constexpr (!CompiledVersion<VersionAt<I>>) {
    throw CompileError(refusal(I));
  } else if constexpr (encoded) {
    return VersionAt<I>::compile_encoded(std::get<I>(computes), features, provides);
  } else {
    return VersionAt<I>::compile(std::get<I>(computes), features, provides);
  }
}
}  // namespace versions_detail

// The stored compute record and the create form of each version.
using ComputeVariant = typename versions_detail::Alternatives<versions_detail::ComputeOf,
                                                              Versions>::type;
using CreateVariant = typename versions_detail::Alternatives<versions_detail::CreateOf,
                                                             Versions>::type;

// The version whose create form is Form.
template <class Form>
using VersionCreatedBy = typename versions_detail::CreatedBy<Form, Versions>::type;

// The JSON form of a versioned value: {"vN": value of version N}.
template <class S, class V>
constexpr auto version_envelope(std::string_view name, V S::*member) {
  return versions_detail::envelope(name, member, std::make_index_sequence<kVersionCount>());
}

// The room of a stored record, by its version. Throws CompileError.
inline proto::data_room::DataRoom compile_version(const ComputeVariant& compute,
                                                  const shared::FeatureSet& features,
                                                  const feature::Requirements& provides) {
  return versions_detail::compile_from<0, false>(compute, features, provides);
}

// The same room written as it is built: the bytes encode_data_room gives for
// it, with the same refusals.
inline proto::EncodedBytes compile_version_encoded(const ComputeVariant& compute,
                                                   const shared::FeatureSet& features,
                                                   const feature::Requirements& provides) {
  return versions_detail::compile_from<0, true>(compute, features, provides);
}

}  // namespace tzr::data_lab
