/*
 * Declares the audience builder functions that the Python side enters through. They take the
 * call's Signature first, then arguments already converted to C++ types, and return a Python
 * object.
 */
#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* create_ab_media_dcr_serialized(const Signature& sig, std::string_view input);
PyObject* compile_ab_media_dcr_serialized(const Signature& sig, std::string_view input);
PyObject* get_ab_media_dcr_features_serialized(const Signature& sig, std::string_view input);
PyObject* get_ab_media_data_room_requirements_serialized(const Signature& sig,
                                                         std::string_view input);
PyObject* upgrade_ab_media_dcr_to_latest(const Signature& sig, std::string_view input);
// The request is read as text, while user_auth_serialized is passed on as raw bytes and may
// contain zero bytes.
PyObject* compile_ab_media_request_serialized(const Signature& sig, std::string_view input,
                                              std::string_view user_auth_serialized);
PyObject* decompile_ab_media_response_serialized(const Signature& sig, std::string_view input,
                                                 std::string_view zel_response_serialized);
// The three functions from here on take each audience as its own JSON text; one unreadable text
// fails the whole call.
PyObject* get_parameter_payloads(const Signature& sig, std::string_view target_ref,
                                 std::vector<std::string> audiences);
// Returns the ids as a list in the order of the set they were collected in.
PyObject* get_audience_dependencies(const Signature& sig, std::string_view target_ref,
                                    std::vector<std::string> audiences);
PyObject* does_audience_depend_on_lookalike_audience(const Signature& sig,
                                                     std::string_view target_ref,
                                                     std::vector<std::string> audiences);

}  // namespace tzr::bindings
