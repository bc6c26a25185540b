/*
 * Carries Python calls on data labs down to the data lab compiler and turns the results into
 * Python objects. The compiler calls run inside Prefix constants that hold the text for their
 * failures, with the conversion to Python outside. Compiling a lab instead goes through
 * room_bytes, with a size kept per thread between calls. Node ids need no compiler call: they are
 * picked here from two fixed tables.
 */
#include "tzr/bindings/data_lab.hpp"

#include "tzr/bindings/room_bytes.hpp"
#include "tzr/data_lab/compiler/data_lab.hpp"
#include "tzr/media/feature_names.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::bindings {
namespace {

namespace lab = data_lab::compiler;

constexpr Prefix<failure::Compile> creating{"Failed to create DataLab: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile DataLab: "};
constexpr Prefix<failure::Compile> getting_features{"Failed to get features for DataLab: "};
constexpr Prefix<failure::Compile> updating{"Failed to update DataLab: "};
// Shared by the three compatibility checks, so this text does not say which kind of room the lab
// was compared with.
constexpr Prefix<failure::Compile> checking{"Failed to perform compatibility check: "};

}  // namespace

// Picks the table by the feature flags and the entry by the node's value. Segments has value 2, so
// index 1: "segments" with the flag, "dataset_segments" without it. Statistics has the same id in
// both tables.
PyObject* get_data_lab_node_id(const Signature&, DataLabNode node, std::vector<std::string> flags) {
  // Labs created from compute v7 on name their dataset nodes by data kind.
  static constexpr const char* kLegacyIds[] = {"dataset_users", "dataset_segments",
                                               "dataset_demographics", "dataset_embeddings",
                                               "publisher_data_statistics"};
  // Both tables follow the order of the DataLabNode values. A new kind needs an entry at the same
  // position in each, or ids shift to the wrong node.
  static constexpr const char* kMediaIds[] = {"matching", "segments", "demographics", "embeddings",
                                              "publisher_data_statistics"};
  // An empty list, or one holding only other flags, leaves the legacy names in force.
  bool media_names = false;
  for (const auto& flag : flags) {
    if (flag == media::kMdcrDataNodeNames) {
      media_names = true;
      break;
    }
  }
  // The enum starts at 1 and the tables at 0, so values 1 to 5 become indexes 0 to 4.
  const auto index = static_cast<std::size_t>(node) - 1;
  return to_python(media_names ? kMediaIds[index] : kLegacyIds[index]);
}

}  // namespace tzr::bindings

namespace tzr::bindings {

PyObject* create_data_lab_serialized(const Signature&, std::string_view input) {
  return to_python(creating([&] { return lab::create_data_lab_serialized(input); }));
}

PyObject* compile_data_lab_serialized(const Signature&, std::string_view input) {
  // Every version writes its lab as it builds it, into the bytes object returned.
  thread_local std::size_t last_room_size = kFirstRoomSize;
  // The size belongs to this function and thread alone; audience builder rooms keep their own.
  return room_bytes(last_room_size, [&] {
    return compiling([&] { return lab::compile_data_lab_serialized(input); });
  });
}

PyObject* get_data_lab_features_serialized(const Signature&, std::string_view input) {
  return to_python(getting_features([&] { return lab::get_data_lab_features_serialized(input); }));
}

PyObject* update_data_lab_enclave_specifications_serialized(const Signature&,
                                                            std::string_view data_lab,
                                                            std::string_view driver_spec,
                                                            std::string_view python_spec,
                                                            std::string_view root_certificate_pem) {
  // All four arguments are string views, so swapping two would still compile; keep the order the
  // same here, in the declaration and in the compiler call.
  return to_python(updating([&] {
    return lab::update_enclave_specifications_serialized(data_lab, driver_spec, python_spec,
                                                         root_certificate_pem);
  }));
}

PyObject* is_data_lab_compatible_with_media_insights_dcr_serialized(
    const Signature&, std::string_view serialized_data_lab, std::string_view serialized_mi_dcr) {
  // As in the two checks below, the lab goes first and the other room second; the types would not
  // reveal a swap.
  return to_python(checking([&] {
    return lab::is_data_lab_compatible_with_media_insights_dcr_serialized(serialized_data_lab,
                                                                          serialized_mi_dcr);
  }));
}

PyObject* is_data_lab_compatible_with_ab_media_dcr_serialized(
    const Signature&, std::string_view serialized_data_lab,
    std::string_view serialized_ab_media_dcr) {
  return to_python(checking([&] {
    return lab::is_data_lab_compatible_with_ab_media_dcr_serialized(serialized_data_lab,
                                                                    serialized_ab_media_dcr);
  }));
}

PyObject* is_data_lab_compatible_with_lookalike_media_dcr_serialized(
    const Signature&, std::string_view serialized_data_lab, std::string_view serialized_lm_dcr) {
  return to_python(checking([&] {
    return lab::is_data_lab_compatible_with_lookalike_media_dcr_serialized(serialized_data_lab,
                                                                           serialized_lm_dcr);
  }));
}

}  // namespace tzr::bindings
