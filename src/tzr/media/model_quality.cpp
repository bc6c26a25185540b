/*
 * Compiles the build's address in as a literal, so the view never expires.
 */
#include "tzr/media/model_quality.hpp"

#ifndef TZR_MODEL_QUALITY_USER_EMAIL
#error "TZR_MODEL_QUALITY_USER_EMAIL is set by the build (CMakeLists.txt)"
#endif

namespace tzr::media {

std::string_view model_quality_user_email() { return TZR_MODEL_QUALITY_USER_EMAIL; }

}  // namespace tzr::media
