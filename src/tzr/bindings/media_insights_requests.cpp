#include "tzr/bindings/media_insights_requests.hpp"

#include "tzr/media_insights/request.hpp"
#include "tzr/media_insights/response.hpp"

namespace tzr::bindings {
namespace {

constexpr Prefix<failure::Compile> compiling_request{"Failed to compile MIDCR request: "};
constexpr Prefix<failure::Compile> decompiling_response{"Failed to decompile MIDCR response: "};

// The cast only changes the element type from char to unsigned bytes; pointer and length stay the
// same, and the caller's memory must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

PyObject* compile_media_insights_request_serialized(const Signature&, std::string_view input,
                                                    std::string_view user_auth_serialized) {
  return to_python(compiling_request([&] {
    return media_insights::request::compile_serialized(input, as_bytes(user_auth_serialized));
  }));
}

PyObject* decompile_media_insights_response_serialized(const Signature&,
                                                       std::string_view input,
                                                       std::string_view zel_response_serialized) {
  return to_python(decompiling_response([&] {
    return media_insights::response::decompile_serialized(input,
                                                          as_bytes(zel_response_serialized));
  }));
}

}  // namespace tzr::bindings
