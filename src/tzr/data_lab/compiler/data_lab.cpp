/*
 * Creates stored labs from forms, compiles them into rooms, replaces their enclaves and tests them
 * against rooms. The form's version is put to use at creation, where features_of and provides_of
 * turn it and the form's flags into stored lists. Compiling hands those lists to compile_version
 * or compile_version_encoded together with the compute record. The functions that take JSON text
 * read it first and then work on the values. No state is kept between calls.
 */
#include "tzr/data_lab/compiler/data_lab.hpp"

#include <algorithm>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"
#include "tzr/lookalike_media/data_room.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/media/versions.hpp"

namespace tzr::data_lab::compiler {
namespace {

using feature::KnownOrUnknownRequirementFlagValue;
using feature::RequirementFlag;
using feature::RequirementFlagValue;

// Thrown wherever the compute record itself is needed but was read as Unknown: by both compile
// functions and by the enclave update.
constexpr std::string_view UNKNOWN_COMPUTE =
    "Encountered an unknown compute version that is not known to this version of the compiler";

using media::json_step;

RequirementFlag flag(std::string name, RequirementFlagValue value) {
  return {std::move(name), KnownOrUnknownRequirementFlagValue::known(std::move(value))};
}

// The features of a lab created from a form of version `version`: the
// version's fixed list, then the features of the flags that are set.
template <class Form>
std::vector<std::string> features_of(int version, const Form& form) {
  // The order of the pushes is the order stored in the lab and returned to callers. A v2 form with
  // embeddings as its sole set flag gives kComputeStatistics, kValidateMatching,
  // kOptionalSegmentsDataset and kValidateEmbeddings, in that order.
  std::vector<std::string> features;
  // Version 9 and later list both drop-duplicates features, version 8 the first alone, and earlier
  // versions neither.
  if (version >= 9) {
    features = {std::string(media::kFixedValidationDropDuplicatesBug),
                std::string(media::kFixedValidationDropDuplicatesBugPandas)};
  } else if (version == 8) {
    features = {std::string(media::kFixedValidationDropDuplicatesBug)};
  }
  features.emplace_back(media::kComputeStatistics);
  features.emplace_back(media::kValidateMatching);
  // Up to v1 the segments are validated without a condition. From v2 they are an optional dataset,
  // so validation is listed only if the form has them.
  if (version <= 1) {
    features.emplace_back(media::kValidateSegments);
  } else {
    features.emplace_back(media::kOptionalSegmentsDataset);
    if (version >= 5) features.emplace_back(media::kFixedDemographicsNaBug);
    if (version >= 6) features.emplace_back(media::kFixedSegmentsDistDedupeBug);
    if (version >= 7) features.emplace_back(media::kMdcrDataNodeNames);
    if (form.has_segments) features.emplace_back(media::kValidateSegments);
  }
  if (form.has_demographics) features.emplace_back(media::kValidateDemographics);
  if (form.has_embeddings) features.emplace_back(media::kValidateEmbeddings);
  // The version tests here run at run time, not at compile time, so every form type must have both
  // members, even those of versions for which the value is never used.
  if (version >= 4 && form.force_spark_validation) features.emplace_back(media::kForceSparkValidation);
  if (version >= 7 && form.drop_invalid_rows) features.emplace_back(media::kDropInvalidRows);
  return features;
}

// Flags under `optional` say what the lab can offer. Those under `required` must be known to a
// room, or the lab does not fit it, so a flag moved from one list to the other changes which rooms
// accept the lab.
template <class Form>
feature::Requirements provides_of(int version, const Form& form) {
  feature::Requirements provides;
  provides.optional.push_back(flag("MATCHING_DATA", RequirementFlagValue::dataset()));
  // Labs before v2 always have segments (the form has no flag for them).
  if (form.has_segments) {
    provides.optional.push_back(flag("SEGMENTS_DATA", RequirementFlagValue::dataset()));
  }
  if (form.has_demographics) {
    provides.optional.push_back(flag("DEMOGRAPHICS_DATA", RequirementFlagValue::dataset()));
  }
  if (form.has_embeddings) {
    provides.optional.push_back(flag("EMBEDDINGS_DATA", RequirementFlagValue::dataset()));
  }
  provides.optional.push_back(RequirementFlag::from_matching_id_format(form.matching_id_format));
  provides.optional.push_back(
      RequirementFlag::from_matching_id_hashing_algorithm(form.matching_id_hashing_algorithm));
  // A v0 lab does not carry this flag. It goes under `required`, so from v1 on a room has to
  // acknowledge it.
  if (version >= 1) {
    provides.required.push_back(flag("MULTIPLE_MATCHING_ID", RequirementFlagValue::supported()));
  }
  if (version >= 7 && form.drop_invalid_rows) {
    provides.required.push_back(flag("DROP_INVALID_ROWS", RequirementFlagValue::supported()));
  }
  return provides;
}

// Moves the texts and enclave specifications out of the form and copies the plain values. The form
// must not be used for its texts afterwards.
template <class Record, class Form>
Record record_of(Form& form) {
  return Record{
      .id = std::move(form.id),
      .name = std::move(form.name),
      .publisher_email = std::move(form.publisher_email),
      .num_embeddings = form.num_embeddings,
      .matching_id_format = form.matching_id_format,
      .matching_id_hashing_algorithm = form.matching_id_hashing_algorithm,
      .authentication_root_certificate_pem = std::move(form.authentication_root_certificate_pem),
      .driver_enclave_specification = std::move(form.driver_enclave_specification),
      .python_enclave_specification = std::move(form.python_enclave_specification)};
}

// The same record under the same version, with new enclaves and certificate.
template <class Record>
Record with_enclaves(Record record, EnclaveSpecification driver, EnclaveSpecification python,
                     std::string root_certificate_pem) {
  // Id, name, publisher, embedding count and matching id settings stay as they were.
  record.authentication_root_certificate_pem = std::move(root_certificate_pem);
  record.driver_enclave_specification = std::move(driver);
  record.python_enclave_specification = std::move(python);
  return record;
}

}  // namespace

DataLab read_data_lab_json(std::string_view text) { return json::from_text<DataLab>(text); }

CreateDataLab read_create_data_lab_json(std::string_view text) {
  return json::from_text<CreateDataLab>(text);
}

std::string write_data_lab_json(const DataLab& lab) { return json::to_string(lab); }

DataLab new_data_lab(CreateDataLab form) {
  // The version is the position of the form in its variant, so the alternatives of CreateVariant
  // must stay in version order, starting with v0 at index 0.
  const int version = static_cast<int>(form.value.index());
  return std::visit(
      [&]<class Form>(Form& create) -> DataLab {
        // The stored record of the form's own version.
        using Record = typename VersionCreatedBy<Form>::Compute;
        // A braced list is evaluated in written order, so the features and flags are derived
        // before record_of moves parts out of the form.
        return DataLab{
            DataLabV0{.features = features_of(version, create),
                      .provides = provides_of(version, create),
                      .compute = DataLabCompute{ComputeVariant(std::in_place_type<Record>,
                                                               record_of<Record>(create))}}};
      },
      form.value);
}

std::string create_data_lab_serialized(std::string_view input) {
  auto form = json_step([&] { return read_create_data_lab_json(input); });
  const DataLab lab = new_data_lab(std::move(form));
  return json_step([&] { return write_data_lab_json(lab); });
}

proto::data_room::DataRoom compile_data_lab(const DataLab& lab) {
  const DataLabV0& inner = lab.inner();
  // Checked before known() is used, since an Unknown compute has no record to compile.
  if (!inner.compute.is_known()) throw CompileError(std::string(UNKNOWN_COMPUTE));
  const shared::FeatureSet features(inner.features.begin(), inner.features.end());
  return compile_version(inner.compute.known().value, features, inner.provides);
}

proto::EncodedBytes compile_data_lab_encoded(const DataLab& lab) {
  const DataLabV0& inner = lab.inner();
  // The same test as in compile_data_lab, so both forms of compiling refuse the same labs with the
  // same text.
  if (!inner.compute.is_known()) throw CompileError(std::string(UNKNOWN_COMPUTE));
  const shared::FeatureSet features(inner.features.begin(), inner.features.end());
  return compile_version_encoded(inner.compute.known().value, features, inner.provides);
}

proto::EncodedBytes compile_data_lab_serialized(std::string_view input) {
  const auto lab = json_step([&] { return read_data_lab_json(input); });
  return compile_data_lab_encoded(lab);
}

std::vector<std::string> get_data_lab_features_serialized(std::string_view input) {
  // Not const, so that the list can be moved out instead of copied. The compute is not looked at,
  // so a lab with an Unknown one still gives its features.
  auto lab = json_step([&] { return read_data_lab_json(input); });
  return std::move(lab.inner().features);
}

DataLab update_enclave_specifications(DataLab lab, EnclaveSpecification driver_spec,
                                      EnclaveSpecification python_spec,
                                      std::string root_certificate_pem) {
  DataLabV0& inner = lab.inner();
  if (!inner.compute.is_known()) throw CompileError(std::string(UNKNOWN_COMPUTE));
  auto& computes = inner.compute.known().value;
  // The visitor must return one type for all alternatives, hence the variant as its return type.
  // with_enclaves gives back the record type it was given, so a v7 record stays a v7 record.
  computes = std::visit(
      [&](auto&& record) -> std::remove_cvref_t<decltype(computes)> {
        // Moving the captured arguments is fine because std::visit calls the visitor once, for the
        // alternative held.
        return with_enclaves(std::move(record), std::move(driver_spec), std::move(python_spec),
                             std::move(root_certificate_pem));
      },
      std::move(computes));
  return lab;
}

std::string update_enclave_specifications_serialized(std::string_view data_lab,
                                                     std::string_view driver_spec,
                                                     std::string_view python_spec,
                                                     std::string_view root_certificate_pem) {
  // The texts are read one after the other, so if several are bad, the lab's error comes before
  // the driver's and the driver's before the python one's.
  auto lab = json_step([&] { return read_data_lab_json(data_lab); });
  auto driver = json_step(
      [&] { return read_enclave_specification_from_json_text<EnclaveSpecification>(driver_spec); });
  auto python = json_step(
      [&] { return read_enclave_specification_from_json_text<EnclaveSpecification>(python_spec); });
  const DataLab updated = update_enclave_specifications(
      std::move(lab), std::move(driver), std::move(python), std::string(root_certificate_pem));
  return json_step([&] { return write_data_lab_json(updated); });
}

bool is_compatible_with_media_insights_dcr(const DataLab& lab,
                                           const media_insights::data_room::MediaInsightsDcr& dcr) {
  // Reads the flags alone, so a lab with an Unknown compute can still be tested.
  return dcr.inner().consumes.is_compatible_with(lab.inner().provides);
}

bool is_compatible_with_ab_media_dcr(const DataLab& lab,
                                     const audience_builder::data_room::AbMediaDcr& dcr) {
  return dcr.inner().consumes.is_compatible_with(lab.inner().provides);
}

bool is_data_lab_compatible_with_media_insights_dcr_serialized(std::string_view serialized_data_lab,
                                                               std::string_view serialized_mi_dcr) {
  const auto lab = json_step([&] { return read_data_lab_json(serialized_data_lab); });
  const auto dcr = json_step(
      [&] { return media_insights::data_room::read_media_insights_dcr(serialized_mi_dcr); });
  return is_compatible_with_media_insights_dcr(lab, dcr);
}

bool is_data_lab_compatible_with_ab_media_dcr_serialized(std::string_view serialized_data_lab,
                                                         std::string_view serialized_ab_media_dcr) {
  const auto lab = json_step([&] { return read_data_lab_json(serialized_data_lab); });
  const auto dcr = json_step(
      [&] { return audience_builder::data_room::read_ab_media_dcr_json(serialized_ab_media_dcr); });
  return is_compatible_with_ab_media_dcr(lab, dcr);
}

bool is_data_lab_compatible_with_lookalike_media_dcr_serialized(std::string_view serialized_data_lab,
                                                                std::string_view serialized_lm_dcr) {
  const auto lab = json_step([&] { return read_data_lab_json(serialized_data_lab); });
  const auto room = json_step(
      [&] { return lookalike_media::read_lookalike_media_data_room_json(serialized_lm_dcr); });
  // This room type does not store its requirements as such; they are derived from the room on each
  // call, which can fail.
  const feature::Requirements consumes = lookalike_media::get_requirements(room);
  const feature::Requirements& provides = lab.inner().provides;
  const auto all_in = [](const std::vector<feature::RequirementFlag>& flags,
                         const feature::Requirements& in) {
    // A flag counts as known in whichever of the two lists it stands. An empty list of flags
    // passes.
    return std::ranges::all_of(flags, [&](const feature::RequirementFlag& flag) {
      return in.contains_optional(flag) || in.contains_required(flag);
    });
  };
  // Both directions must hold. If the lab requires DROP_INVALID_ROWS and the room names it in
  // neither list, the result is false, even if the lab provides all that the room requires.
  return all_in(provides.required, consumes) && all_in(consumes.required, provides);
}

}  // namespace tzr::data_lab::compiler
