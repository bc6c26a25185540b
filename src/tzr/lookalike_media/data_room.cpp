#include "tzr/lookalike_media/data_room.hpp"

#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"
#include "tzr/lookalike_media/compute/compiler.hpp"

namespace tzr::lookalike_media {
namespace {

using feature::RequirementFlag;
using feature::RequirementFlagValue;
using Flag = feature::KnownOrUnknownRequirementFlagValue;

// Reading and writing failures become CompileError with the JSON error's text.
template <class F>
auto json_step(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
}

RequirementFlag dataset_flag(std::string name) {
  return {std::move(name), Flag::known(RequirementFlagValue::dataset())};
}

// What every lookalike room needs of its data lab; compute versions from v1
// on also accept labs that hold several matching ids per user.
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

// The features a create form's switches give; the version decides which
// switches exist (v0 has no debug, timer or model-evaluation features, only
// v3 has noisy outputs).
template <class Form>
std::vector<std::string> features_of(const Form& form, int compute_version) {
  std::vector<std::string> features;
  if (form.enable_audit_log_retrieval) features.emplace_back("ENABLE_AUDIT_LOG_RETRIEVAL");
  if (form.enable_dev_computations) features.emplace_back("ENABLE_DEV_COMPUTATIONS");
  if (form.enable_rate_limiting_on_publish_dataset.value_or(true)) {
    features.emplace_back("ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET");
  }
  if (compute_version >= 1) {
    features.emplace_back("ENABLE_TIMER_REPORT");
    if (form.model_evaluation) features.emplace_back("ENABLE_MODEL_PERFORMANCE_EVALUATION");
    if (form.enable_debug_mode) features.emplace_back("ENABLE_DEBUG_MODE");
  }
  features.emplace_back("GENERATE_INSIGHTS_COMPUTATION");
  if (compute_version == 3) features.emplace_back("NOISY_OUTPUTS");
  return features;
}

template <class Record, class Form>
Record stored_record(Form form) {
  Record record;
  record.id = std::move(form.id);
  record.name = std::move(form.name);
  record.main_publisher_email = std::move(form.main_publisher_email);
  record.main_advertiser_email = std::move(form.main_advertiser_email);
  record.publisher_emails = std::move(form.publisher_emails);
  record.advertiser_emails = std::move(form.advertiser_emails);
  record.observer_emails = std::move(form.observer_emails);
  record.agency_emails = std::move(form.agency_emails);
  record.enable_debug_mode = form.enable_debug_mode;
  record.matching_id_format = form.matching_id_format;
  record.hash_matching_id_with = form.hash_matching_id_with;
  record.model_evaluation = std::move(form.model_evaluation);
  record.authentication_root_certificate_pem = std::move(form.authentication_root_certificate_pem);
  record.driver_enclave_specification = std::move(form.driver_enclave_specification);
  record.python_enclave_specification = std::move(form.python_enclave_specification);
  record.rate_limit_publish_data_window_seconds =
      form.rate_limit_publish_data_window_seconds.value_or(media::kDefaultRateLimitWindowSeconds);
  record.rate_limit_publish_data_num_per_window =
      form.rate_limit_publish_data_num_per_window.value_or(media::kDefaultRateLimitNumPerWindow);
  return record;
}

LookalikeMediaDcrWrapper create_wrapper(CreateLookalikeMediaDcrCompute form) {
  const int version = static_cast<int>(form.value.index());
  return std::visit(
      [version](auto&& create) -> LookalikeMediaDcrWrapper {
        using Form = std::remove_cvref_t<decltype(create)>;
        LookalikeMediaDcrWrapper wrapper;
        wrapper.features = features_of(create, version);
        wrapper.consumes = consumer_requirements(create.matching_id_format,
                                                 create.hash_matching_id_with, version >= 1);
        using Records = decltype(LookalikeMediaDcrCompute::value);
        constexpr std::size_t index = [] {
          if constexpr (std::is_same_v<Form, CreateLookalikeMediaDcrComputeV0>) return 0;
          if constexpr (std::is_same_v<Form, CreateLookalikeMediaDcrComputeV1>) return 1;
          if constexpr (std::is_same_v<Form, CreateLookalikeMediaDcrComputeV2>) return 2;
          if constexpr (std::is_same_v<Form, CreateLookalikeMediaDcrComputeV3>) return 3;
        }();
        using Record = std::variant_alternative_t<index, Records>;
        wrapper.compute = LookalikeMediaDcrCompute{stored_record<Record>(std::move(create))};
        return wrapper;
      },
      std::move(form.value));
}

template <class Legacy>
feature::Requirements legacy_consumer_list(const Legacy& room) {
  return consumer_requirements(room.matching_id_format, room.hash_matching_id_with, false);
}

}  // namespace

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

LookalikeMediaDataRoom create(CreateLookalikeMediaDataRoom parameters) {
  return std::visit(
      [](auto&& form) -> LookalikeMediaDataRoom {
        using Form = std::remove_cvref_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, CreateLookalikeMediaDcrCompute>) {
          return LookalikeMediaDataRoom{create_wrapper(std::move(form))};
        } else {
          return LookalikeMediaDataRoom{std::move(form)};
        }
      },
      std::move(parameters.value));
}

std::vector<std::string> get_features(const LookalikeMediaDataRoom& room) {
  if (const auto* wrapper = std::get_if<LookalikeMediaDcrWrapper>(&room.value)) {
    return wrapper->features;
  }
  return {"GENERATE_INSIGHTS_COMPUTATION"};
}

feature::Requirements get_requirements(const LookalikeMediaDataRoom& room) {
  return std::visit(
      [](const auto& content) -> feature::Requirements {
        using C = std::remove_cvref_t<decltype(content)>;
        if constexpr (std::is_same_v<C, LookalikeMediaDcrWrapper>) {
          return content.consumes;
        } else {
          return legacy_consumer_list(content);
        }
      },
      room.value);
}

proto::data_room::DataRoom compile_lookalike_media_data_room(const LookalikeMediaDataRoom& room) {
  const auto* wrapper = std::get_if<LookalikeMediaDcrWrapper>(&room.value);
  if (wrapper == nullptr) {
    throw CompileError("lookalike media rooms of version v" + std::to_string(room.value.index()) +
                       " cannot be compiled by this build");
  }
  const std::vector<std::string> features = get_features(room);
  const feature::Requirements requirements = get_requirements(room);
  if (!wrapper->compute.is_known()) {
    throw CompileError(
        "Encountered an unknown compute version that is not known to this version of the "
        "compiler");
  }
  const auto& compute = wrapper->compute.known().value;
  if (const auto* v1 = std::get_if<LookalikeMediaDcrComputeV1>(&compute)) {
    return compute::v1::compile_compute(*v1, features, requirements);
  }
  if (const auto* v3 = std::get_if<LookalikeMediaDcrComputeV3>(&compute)) {
    return compute::v3::compile_compute(*v3, features, requirements);
  }
  throw CompileError("lookalike media rooms of compute version v" +
                     std::to_string(compute.index()) + " cannot be compiled by this build");
}

std::string create_lookalike_media_data_room_serialized(std::string_view input) {
  auto parameters = json_step([&] { return read_create_lookalike_media_data_room_json(input); });
  const LookalikeMediaDataRoom room = create(std::move(parameters));
  return json_step([&] { return serialize(room); });
}

std::vector<std::uint8_t> compile_lookalike_media_data_room_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  return proto::data_room::encode_data_room(compile_lookalike_media_data_room(room));
}

std::vector<std::string> get_lookalike_media_data_room_features_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  return get_features(room);
}

std::string get_lookalike_media_data_room_consumed_datasets_serialized(std::string_view input) {
  const auto room = json_step([&] { return read_lookalike_media_data_room_json(input); });
  const feature::Requirements requirements = get_requirements(room);
  const auto dataset_names = [](const std::vector<RequirementFlag>& flags) {
    std::vector<std::string> names;
    for (const RequirementFlag& flag : flags) {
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

std::string_view node_name_from_data_lab_data_type(std::string_view data_type) {
  if (data_type == "MATCHING_DATA") return "matching";
  if (data_type == "SEGMENTS_DATA") return "segments";
  if (data_type == "DEMOGRAPHICS_DATA") return "demographics";
  if (data_type == "EMBEDDINGS_DATA") return "embeddings";
  return "Unknown";
}

}  // namespace tzr::lookalike_media
