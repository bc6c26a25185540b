#include "tzr/media_insights/data_room.hpp"

#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"
#include "tzr/media_insights/create.hpp"
#include "tzr/media_insights/v5/compiler.hpp"
#include "tzr/media_insights/v5/create.hpp"

namespace tzr::media_insights::data_room {
namespace {

// Reading and writing failures become CompileError with the JSON error's text.
template <class F>
auto json_step(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const json::Error& e) {
    throw CompileError(e.display());
  }
}

template <class Compute>
constexpr int version_of() {
  using V = decltype(MediaInsightsCompute::value);
  int index = -1;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::is_same_v<Compute, std::variant_alternative_t<I, V>> ? (index = int(I)) : 0), ...);
  }
  (std::make_index_sequence<std::variant_size_v<V>>{});
  return index;
}

// One step forward: the same fields under the next version's record.
MediaInsightsCompute step_forward(MediaInsightsCompute compute) {
  return std::visit(
      [](auto&& record) -> MediaInsightsCompute {
        using R = std::remove_cvref_t<decltype(record)>;
        constexpr int version = version_of<R>();
        if constexpr (version == 5) {
          return MediaInsightsCompute{std::move(record)};
        } else {
          using Next =
              std::variant_alternative_t<version + 1, decltype(MediaInsightsCompute::value)>;
          return MediaInsightsCompute{media::carry_over<Next>(std::move(record))};
        }
      },
      std::move(compute.value));
}

}  // namespace

MediaInsightsDcr read_media_insights_dcr(std::string_view text) {
  return json::from_text<MediaInsightsDcr>(text);
}

std::string write_media_insights_dcr(const MediaInsightsDcr& dcr) { return json::to_string(dcr); }

MediaInsightsDcr create(CreateMediaInsightsDcr parameters) {
  return std::visit(
      [](auto&& record) -> MediaInsightsDcr {
        using P = std::remove_cvref_t<decltype(record)>;
        if constexpr (std::is_same_v<P, v5::CreateMediaInsightsV5>) {
          return v5::create_wrapper(std::move(record));
        } else {
          // Refused while the parameters are read (see create.hpp).
          throw CompileError(
              "media insights rooms of this version cannot be created by this build");
        }
      },
      std::move(parameters.value));
}

std::string create_serialized(std::string_view input) {
  auto parameters = json_step([&] { return json::from_text<CreateMediaInsightsDcr>(input); });
  const MediaInsightsDcr dcr = create(std::move(parameters));
  return json_step([&] { return write_media_insights_dcr(dcr); });
}

proto::data_room::DataRoom compile(const MediaInsightsDcr& dcr) {
  const MediaInsightsDcrInner& inner = dcr.inner();
  if (!inner.compute.is_known()) {
    throw CompileError("Unknown media insights computation definition");
  }
  const auto& compute = inner.compute.known();
  if (const auto* record = std::get_if<v5::MediaInsightsComputeV5>(&compute.value)) {
    return v5::compile(*record, inner.features, inner.consumes.clone());
  }
  throw CompileError("media insights rooms of compute version v" +
                     std::to_string(compute.value.index()) + " cannot be compiled by this build");
}

proto::data_room::DataRoom compile_document(std::string_view input) {
  const auto dcr = json_step([&] { return read_media_insights_dcr(input); });
  return compile(dcr);
}

std::vector<std::uint8_t> compile_serialized(std::string_view input) {
  return proto::data_room::encode_data_room(compile_document(input));
}

std::vector<std::string> get_features_serialized(std::string_view input) {
  auto dcr = json_step([&] { return read_media_insights_dcr(input); });
  return std::move(dcr.inner().features);
}

std::string get_requirements_serialized(std::string_view input) {
  const auto dcr = json_step([&] { return read_media_insights_dcr(input); });
  return json_step([&] { return json::to_string(dcr.inner().consumes); });
}

MediaInsightsDcr convert_any_to_latest(MediaInsightsDcr dcr) {
  MediaInsightsDcrInner& inner = dcr.inner();
  if (!inner.compute.is_known()) {
    throw CompileError("Cannot convert an unknown compute payload to a next version");
  }
  MediaInsightsCompute compute = std::move(inner.compute.known());
  while (compute.value.index() != std::variant_size_v<decltype(compute.value)> - 1) {
    compute = step_forward(std::move(compute));
  }
  inner.compute = MediaInsightsComputeOrUnknown(std::move(compute));
  return dcr;
}

std::string flatten_validation_error(const proto::zel_driver::DataRoomValidationError& error) {
  std::string text = error.message;
  auto append = [&](std::string_view label, std::string_view value) {
    text += ", ";
    text += label;
    text += ": ";
    text += value;
  };
  if (error.compute_node_id) append("compute_node_id", *error.compute_node_id);
  if (error.user_permission_id) append("user_permission_id", *error.user_permission_id);
  if (error.permission_index) append("permission_index", std::to_string(*error.permission_index));
  if (error.attestation_specification_id) {
    append("attestation_specification_id", *error.attestation_specification_id);
  }
  // The label's spelling is what existing callers of the platform match on.
  if (error.authentication_method_id) {
    append("authentication_method_iid", *error.authentication_method_id);
  }
  return text;
}

}  // namespace tzr::media_insights::data_room
