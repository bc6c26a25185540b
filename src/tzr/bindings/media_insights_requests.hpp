/*
 * Declares the request and response operations of Media Insights rooms, called through `entry`
 * with kind::Text for `input` and kind::Bytes for the serialized second argument, which is binary
 * data despite its string_view type.
 */
#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* compile_media_insights_request_serialized(const Signature& sig, std::string_view input,
                                                    std::string_view user_auth_serialized);
PyObject* decompile_media_insights_response_serialized(const Signature& sig,
                                                       std::string_view input,
                                                       std::string_view zel_response_serialized);

}  // namespace tzr::bindings
