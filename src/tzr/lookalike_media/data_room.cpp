/*
 * Creates lookalike media rooms from JSON forms, answers questions about them and compiles them
 * into data rooms. A room is one of several alternatives, the legacy versions first and the
 * wrapped room after them, and each operation picks its branch from the alternative's index at
 * compile time. Legacy rooms have their features and requirements derived from their fields on
 * demand, while a wrapped room stores both next to its compute. The functions ending in
 * _serialized or _encoded parse the JSON text, call the typed operations or dispatch themselves,
 * and run their JSON work inside json_step.
 */
#include "tzr/lookalike_media/data_room.hpp"

#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/media/feature_names.hpp"

namespace tzr::lookalike_media {
namespace {

using feature::RequirementFlag;
using feature::RequirementFlagValue;
using Flag = feature::KnownOrUnknownRequirementFlagValue;
using media::json_step;

// The wrapped room's place, after the legacy rooms.
constexpr std::size_t kWrapped = LegacyVersions::kCount;

// Marks the requirement as a dataset. That kind, not the name, is what the consumed-datasets
// function selects on later.
RequirementFlag dataset_flag(std::string name) {
  return {std::move(name), Flag::known(RequirementFlagValue::dataset())};
}

}  // namespace

// Legacy rooms and compute v0 pass false for multiple_matching_ids, so their optional list has two
// entries; from v1 on it has three. The required list has four entries in either case, because the
// hashing flag is added even when no algorithm is set.
feature::Requirements consumer_requirements(FormatType format,
                                            std::optional<HashingAlgorithm> hashing,
                                            bool multiple_matching_ids) {
  feature::Requirements requirements;
  requirements.optional.push_back(dataset_flag("DEMOGRAPHICS_DATA"));
  requirements.optional.push_back(dataset_flag("EMBEDDINGS_DATA"));
  if (multiple_matching_ids) {
    requirements.optional.push_back(
        {"MULTIPLE_MATCHING_ID", Flag::known(RequirementFlagValue::supported())});
  }
  requirements.required.push_back(dataset_flag("MATCHING_DATA"));
  requirements.required.push_back(dataset_flag("SEGMENTS_DATA"));
  requirements.required.push_back(RequirementFlag::from_matching_id_format(format));
  requirements.required.push_back(RequirementFlag::from_matching_id_hashing_algorithm(hashing));
  return requirements;
}

std::vector<std::string> legacy_features() {
  return {std::string(media::kGenerateInsightsComputation)};
}

LookalikeMediaDataRoom read_lookalike_media_data_room_json(std::string_view text) {
  return json::from_text<LookalikeMediaDataRoom>(text);
}

LookalikeMediaDataRoom read_lookalike_media_data_room_json_bytes(
    std::span<const std::uint8_t> bytes) {
  return json::from_bytes<LookalikeMediaDataRoom>(bytes);
}

CreateLookalikeMediaDataRoom read_create_lookalike_media_data_room_json(std::string_view text) {
  return json::from_text<CreateLookalikeMediaDataRoom>(text);
}

std::string serialize(const LookalikeMediaDataRoom& room) { return json::to_string(room); }

// The index of the form decides the kind of room, so the alternatives of the form and of the room
// must stay in the same order. A legacy form becomes the room as it is. A wrapped form yields a
// compute record with its features and requirements, and all three are moved into the wrapper.
LookalikeMediaDataRoom create(CreateLookalikeMediaDataRoom parameters) {
  return media::visit_indexed(
      std::move(parameters.value),
      []<std::size_t I>(std::integral_constant<std::size_t, I>, auto&& form) {
        if constexpr (I < kWrapped) {
          return LegacyVersions::create_version<I>(
              std::move(form), [](auto room) { return LookalikeMediaDataRoom{std::move(room)}; });
        } else {
          return ComputeVersions::create(std::move(form.value), [](auto room) {
            return LookalikeMediaDataRoom{LookalikeMediaDcrWrapper{
                std::move(room.features), std::move(room.consumes),
                LookalikeMediaDcrCompute{std::move(room.compute)}}};
          });
        }
      });
}

// For a wrapped room the stored list is returned without looking at the compute, so this works
// even when the compute version is unknown and the room could not be compiled.
std::vector<std::string> get_features(const LookalikeMediaDataRoom& room) {
  return media::visit_indexed(
      room.value, []<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& content) {
        if constexpr (I < kWrapped) {
          return LegacyVersions::Entry<I>::features(content);
        } else {
          return content.features;
        }
      });
}

// Like the features, the requirements of a wrapped room are read as stored, whereas those of a
// legacy room are worked out again from its matching-id settings at each call.
feature::Requirements get_requirements(const LookalikeMediaDataRoom& room) {
  return media::visit_indexed(
      room.value, []<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& content) {
        if constexpr (I < kWrapped) {
          return LegacyVersions::Entry<I>::requirements(content);
        } else {
          return content.consumes;
        }
      });
}

proto::data_room::DataRoom compile_lookalike_media_data_room(const LookalikeMediaDataRoom& room) {
  return media::visit_indexed(
      room.value,
      []<std::size_t I>(std::integral_constant<std::size_t, I>,
                        const auto& content) -> proto::data_room::DataRoom {
        if constexpr (I < kWrapped) {
          using Legacy = LegacyVersions::Entry<I>;
          // Features and requirements are passed as a callable, so they are derived only if and
          // when compile_version calls it. The encoded variant below computes both beforehand.
          return LegacyVersions::compile_version<I>(content, [&] {
            return std::tuple(Legacy::features(content), Legacy::requirements(content));
          });
        } else {
          // A room may hold a compute version this build does not know. It can still be read and
          // asked for its features, but it has no node graph to build, so compiling stops here
          // before known() is used.
          if (!content.compute.is_known()) {
            throw CompileError(
                "Encountered an unknown compute version that is not known to this version of "
                "the compiler");
          }
          return ComputeVersions::compile(content.compute.known().value, content.features,
                                          content.consumes);
        }
      });
}

// Reading and writing are separate JSON steps, and create runs between them outside json_step, so
// an error from create itself is not treated as a JSON failure.
std::string create_lookalike_media_data_room_serialized(std::string_view input) {
  auto parameters = json_step([&] { return read_create_lookalike_media_data_room_json(input); });
  const LookalikeMediaDataRoom room = create(std::move(parameters));
  return json_step([&] { return serialize(room); });
}

std::vector<std::uint8_t> compile_lookalike_media_data_room_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  return proto::data_room::encode_data_room(compile_lookalike_media_data_room(room));
}

// Dispatches on its own instead of encoding the result of compile_lookalike_media_data_room,
// because each version has a separate function that produces the encoded bytes directly. Changes
// to the dispatch there, such as the unknown-version check, have to be repeated here.
proto::EncodedBytes compile_lookalike_media_data_room_encoded(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  return media::visit_indexed(
      room.value,
      [&]<std::size_t I>(std::integral_constant<std::size_t, I>,
                         const auto& content) -> proto::EncodedBytes {
        if constexpr (I < kWrapped) {
          using Legacy = LegacyVersions::Entry<I>;
          return LegacyVersions::compile_encoded_version<I>(content, Legacy::features(content),
                                                            Legacy::requirements(content));
        } else {
          if (!content.compute.is_known()) {
            throw CompileError(
                "Encountered an unknown compute version that is not known to this version of "
                "the compiler");
          }
          return ComputeVersions::compile_encoded(content.compute.known().value, content.features,
                                                  content.consumes);
        }
      });
}

std::vector<std::string> get_lookalike_media_data_room_features_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  return get_features(room);
}

// Reduces the requirements to the names of datasets, keeping the split into optional and required.
// For a wrapped v1 room as created, the optional names are DEMOGRAPHICS_DATA and EMBEDDINGS_DATA,
// the required ones MATCHING_DATA and SEGMENTS_DATA; MULTIPLE_MATCHING_ID is dropped because it is
// a supported flag, not a dataset.
std::string get_lookalike_media_data_room_consumed_datasets_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  const feature::Requirements requirements = get_requirements(room);
  const auto dataset_names = [](const std::vector<RequirementFlag>& flags) {
    std::vector<std::string> names;
    for (const RequirementFlag& flag : flags) {
      // The pointer can be null, so it is tested before the kind is read; such a flag is left out
      // of the result without an error.
      const RequirementFlagValue* value = flag.details.get();
      if (value != nullptr && std::holds_alternative<RequirementFlagValue::Dataset>(value->value)) {
        names.push_back(flag.name);
      }
    }
    return names;
  };
  const feature::RequirementList list{.optional = dataset_names(requirements.optional),
                                      .required = dataset_names(requirements.required)};
  return json_step([&] { return json::to_string(list); });
}

// Maps a data type to the name of its leaf in the compute graph, so the four results must match
// the names used in add_datasets. The match is exact and case-sensitive. Other input, the empty
// string included, gives "Unknown" rather than an error, and callers have to test for it before
// using the result as a node name.
std::string_view node_name_from_data_lab_data_type(std::string_view data_type) {
  if (data_type == "MATCHING_DATA") return "matching";
  if (data_type == "SEGMENTS_DATA") return "segments";
  if (data_type == "DEMOGRAPHICS_DATA") return "demographics";
  if (data_type == "EMBEDDINGS_DATA") return "embeddings";
  return "Unknown";
}

}  // namespace tzr::lookalike_media
