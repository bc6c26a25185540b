/*
 * Declares the data lab functions that the Python side enters through. Apart from the node id
 * lookup, which takes an enum value and feature flags, they work on serialized labs and rooms
 * passed as string views, and return a Python object.
 */
#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

// The position of a flag in the list does not matter, and unrelated flags are ignored.
PyObject* get_data_lab_node_id(const Signature& sig, DataLabNode node,
                               std::vector<std::string> flags);
PyObject* create_data_lab_serialized(const Signature& sig, std::string_view input);
PyObject* compile_data_lab_serialized(const Signature& sig, std::string_view input);
PyObject* get_data_lab_features_serialized(const Signature& sig, std::string_view input);
PyObject* update_data_lab_enclave_specifications_serialized(const Signature& sig,
                                                            std::string_view data_lab,
                                                            std::string_view driver_spec,
                                                            std::string_view python_spec,
                                                            std::string_view root_certificate_pem);
// The three checks differ only in the kind of room compared; the lab is the first text in each.
PyObject* is_data_lab_compatible_with_media_insights_dcr_serialized(
    const Signature& sig, std::string_view serialized_data_lab, std::string_view serialized_mi_dcr);

PyObject* is_data_lab_compatible_with_ab_media_dcr_serialized(
    const Signature& sig, std::string_view serialized_data_lab,
    std::string_view serialized_ab_media_dcr);
PyObject* is_data_lab_compatible_with_lookalike_media_dcr_serialized(
    const Signature& sig, std::string_view serialized_data_lab, std::string_view serialized_lm_dcr);

}  // namespace tzr::bindings
