#pragma once
// The model-quality user: one fixed participant of the system that media
// rooms grant the model-quality report to. Its address is a build setting
// (CMake cache variable TZR_MODEL_QUALITY_USER_EMAIL), the same in every room.

#include <string_view>

namespace tzr::media {

std::string_view model_quality_user_email();

}  // namespace tzr::media
