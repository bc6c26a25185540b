/*
 * Declares the lookalike media operations that module.cpp binds to Python names through `entry`,
 * which passes the signature and then the converted arguments in order. The string views own
 * nothing, so an implementation must not keep them after it returns.
 */
#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* create_lookalike_media_data_room_serialized(const Signature& sig, std::string_view input);
PyObject* compile_lookalike_media_data_room_serialized(const Signature& sig,
                                                       std::string_view input);
PyObject* get_lookalike_media_data_room_features_serialized(const Signature& sig,
                                                            std::string_view input);
PyObject* get_lookalike_media_data_room_consumed_datasets_serialized(const Signature& sig,
                                                                     std::string_view input);
PyObject* get_lookalike_media_node_names_from_data_lab_data_type(const Signature& sig,
                                                                 std::string_view input);
// `user_auth_serialized` holds raw bytes, not text: module.cpp converts it with kind::Bytes, and
// `input` with kind::Text.
PyObject* compile_lookalike_media_request_serialized(const Signature& sig, std::string_view input,
                                                     std::string_view user_auth_serialized);
PyObject* decompile_lookalike_media_response_serialized(const Signature& sig,
                                                        std::string_view input,
                                                        std::string_view zel_response_serialized);

}  // namespace tzr::bindings
