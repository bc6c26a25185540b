#include "tzr/audience_builder/data_room.hpp"

#include <utility>

#include "tzr/audience_builder/create.hpp"
#include "tzr/audience_builder/v5/compile.hpp"
#include "tzr/audience_builder/v5/create.hpp"
#include "tzr/audience_builder/v6/compile.hpp"
#include "tzr/audience_builder/v6/create.hpp"
#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"
#include "tzr/media/versioned_compute.hpp"

namespace tzr::audience_builder::data_room {
namespace {

// Reading and writing failures become CompileError with the JSON error's text.
template <class F>
auto json_step(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
}

auto created_room(v6::CreateAbMediaV6 form) { return v6::create_wrapper(std::move(form)); }
auto created_room(v5::CreateAbMediaV5 form) { return v5::create_wrapper(std::move(form)); }

}  // namespace

AbMediaDcr read_ab_media_dcr_json(std::string_view text) {
  return json::from_text<AbMediaDcr>(text);
}

AbMediaDcr read_ab_media_dcr_json(std::span<const std::uint8_t> bytes) {
  return json::from_bytes<AbMediaDcr>(bytes);
}

std::string write_ab_media_dcr_json(const AbMediaDcr& dcr) { return json::to_string(dcr); }

AbMediaDcr create(CreateAbMediaDcr input) {
  return std::visit(
      [](auto&& form) -> AbMediaDcr {
        using F = std::remove_cvref_t<decltype(form)>;
        if constexpr (std::is_same_v<F, v5::CreateAbMediaV5> ||
                      std::is_same_v<F, v6::CreateAbMediaV6>) {
          auto room = created_room(std::move(form));
          return AbMediaDcr{AbMediaDcrInner{std::move(room.features), std::move(room.consumes),
                                            AbMediaCompute{std::move(room.compute)}}};
        } else {
          // Refused while the input is read (see create.hpp).
          throw CompileError(
              "audience builder rooms of this version cannot be created by this build");
        }
      },
      std::move(input.value));
}

std::string create_serialized(std::string_view input) {
  auto parameters = json_step([&] { return json::from_text<CreateAbMediaDcr>(input); });
  const AbMediaDcr dcr = create(std::move(parameters));
  return json_step([&] { return write_ab_media_dcr_json(dcr); });
}

proto::data_room::DataRoom compile(const AbMediaDcr& dcr) {
  const AbMediaDcrInner& inner = dcr.inner();
  if (!inner.compute.is_known()) {
    throw CompileError("Unknown media insights computation definition");
  }
  return std::visit(
      [&](const auto& record) -> proto::data_room::DataRoom {
        using R = std::remove_cvref_t<decltype(record)>;
        if constexpr (std::is_same_v<R, v6::AbMediaComputeV6>) {
          return v6::compile(record, inner.features, inner.consumes);
        } else if constexpr (std::is_same_v<R, v5::AbMediaComputeV5>) {
          return v5::compile(record, inner.features, inner.consumes);
        } else {
          // Older computes compile once upgraded.
          throw CompileError("audience builder rooms of compute version v" +
                             std::to_string(inner.compute.known().value.index()) +
                             " cannot be compiled by this build");
        }
      },
      inner.compute.known().value);
}

std::vector<std::uint8_t> compile_serialized(std::string_view input) {
  const auto dcr = json_step([&] { return read_ab_media_dcr_json(input); });
  return proto::data_room::encode_data_room(compile(dcr));
}

std::vector<std::string> get_features_serialized(std::string_view input) {
  auto dcr = json_step([&] { return read_ab_media_dcr_json(input); });
  return std::move(dcr.inner().features);
}

std::string get_requirements_serialized(std::string_view input) {
  const auto dcr = json_step([&] { return read_ab_media_dcr_json(input); });
  return json_step([&] { return json::to_string(dcr.inner().consumes); });
}

AbMediaDcr convert_any_to_latest(AbMediaDcr dcr) {
  AbMediaDcrInner& inner = dcr.inner();
  if (!inner.compute.is_known()) {
    throw CompileError("Cannot convert an unknown compute payload to a next version");
  }
  inner.compute = AbMediaComputeOrUnknown(media::upgrade_to_latest(std::move(inner.compute.known())));
  return dcr;
}

}  // namespace tzr::audience_builder::data_room
