#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* create_media_insights_dcr_serialized(const Signature& sig, std::string_view input);
PyObject* compile_media_insights_dcr_serialized(const Signature& sig, std::string_view input);
PyObject* get_media_insights_dcr_features_serialized(const Signature& sig, std::string_view input);
PyObject* get_media_insights_data_room_requirements_serialized(const Signature& sig,
                                                               std::string_view input);
PyObject* upgrade_media_insights_dcr_to_latest(const Signature& sig, std::string_view input);

}  // namespace tzr::bindings
