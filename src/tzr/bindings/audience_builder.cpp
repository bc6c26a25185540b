/*
 * Carries Python calls on audience builder rooms, requests, responses and audiences down to the
 * library and turns the results into Python objects. The library steps run as lambdas inside
 * Prefix constants, which pair a kind of failure with the text that introduces it; converting to
 * Python stays outside them. Room compilation differs: room_bytes returns the Python object
 * itself. The audience queries first parse their JSON texts through to_audience_vec. Between
 * calls, only a per-thread room size is kept here.
 */
#include "tzr/bindings/audience_builder.hpp"

#include <cstddef>
#include <set>

#include "tzr/audience_builder/audience.hpp"
#include "tzr/audience_builder/data_room.hpp"
#include "tzr/audience_builder/request.hpp"
#include "tzr/audience_builder/response.hpp"
#include "tzr/bindings/room_bytes.hpp"

namespace tzr::bindings {
namespace {

namespace ab = audience_builder::data_room;
namespace audience = audience_builder::audience;

constexpr Prefix<failure::Compile> creating{"Failed to create Audience Builder DCR: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile Audience Builder DCR: "};
constexpr Prefix<failure::Compile> getting_features{
    "Failed to get features for Audience Builder DCR: "};
constexpr Prefix<failure::Compile> getting_requirements{
    "Failed to get requirements for Audience Builder DCR: "};
constexpr Prefix<failure::Compile> upgrading{"Failed to upgrade Audience Builder DCR: "};
constexpr Prefix<failure::JsonWrite> encoding{"Failed to encode Audience Builder DCR: "};
constexpr Prefix<failure::Compile> compiling_request{
    "Failed to compile Audience Builder request: "};
constexpr Prefix<failure::Compile> decompiling_response{
    "Failed to decompile Audience Builder response: "};

// The audience queries fail with a plain message.
struct Query {
  using Error = audience::QueryError;
  static std::string text(const audience::QueryError& e) { return e.message; }
};
// The texts paired with failure::Alone end without a colon; the others end in a colon and a space,
// ready for detail to follow.
constexpr Prefix<failure::Alone<failure::JsonRead>> converting{"Failed to convert audience"};
constexpr Prefix<Query> getting_payloads{"Failed to get parameter payloads: "};
constexpr Prefix<failure::Alone<failure::JsonWrite>> serializing_payloads{
    "Failed to serialize parameter payloads"};
constexpr Prefix<Query> getting_dependencies{"Failed to get audience dependencies: "};
constexpr Prefix<Query> testing_lookalike{
    "Failed to determine if audience depends on lookalike audience for Audience Builder DCR: "};

// Copies nothing and keeps the length, so zero bytes inside survive. The span is valid only while
// the memory behind the string view is.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Each text read as one audience, in order; the first that does not read
// stops the conversion.
std::vector<audience::Audience> to_audience_vec(const std::vector<std::string>& texts) {
  // One wrapper covers the whole loop, so a bad text yields no partial list. An empty input gives
  // an empty vector, which the queries still receive.
  return converting([&] {
    std::vector<audience::Audience> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) out.push_back(audience::read_audience_json(text));
    return out;
  });
}

}  // namespace

PyObject* create_ab_media_dcr_serialized(const Signature&, std::string_view input) {
  return to_python(creating([&] { return ab::create_serialized(input); }));
}

PyObject* compile_ab_media_dcr_serialized(const Signature&, std::string_view input) {
  // The room is written as it is built, into the bytes object returned.
  thread_local std::size_t last_room_size = kFirstRoomSize;
  // Each thread has its own size, starting at kFirstRoomSize, so concurrent calls need no lock for
  // it.
  return room_bytes(last_room_size, [&] {
    return compiling([&] { return ab::compile_serialized_encoded(input); });
  });
}

PyObject* get_ab_media_dcr_features_serialized(const Signature&, std::string_view input) {
  return to_python(getting_features([&] { return ab::get_features_serialized(input); }));
}

PyObject* get_ab_media_data_room_requirements_serialized(const Signature&, std::string_view input) {
  return to_python(getting_requirements([&] { return ab::get_requirements_serialized(input); }));
}

// Reading, upgrading and writing have a wrapper each, so the error tells which stage failed.
PyObject* upgrade_ab_media_dcr_to_latest(const Signature&, std::string_view input) {
  auto dcr = decoding_input([&] { return ab::read_ab_media_dcr_json(input); });
  dcr = upgrading([&] { return ab::convert_any_to_latest(std::move(dcr)); });
  return to_python(encoding([&] { return ab::write_ab_media_dcr_json(dcr); }));
}

PyObject* compile_ab_media_request_serialized(const Signature&, std::string_view input,
                                              std::string_view user_auth_serialized) {
  return to_python(compiling_request([&] {
    return audience_builder::request::compile_serialized(input, as_bytes(user_auth_serialized));
  }));
}

PyObject* decompile_ab_media_response_serialized(const Signature&, std::string_view input,
                                                 std::string_view zel_response_serialized) {
  return to_python(decompiling_response([&] {
    return audience_builder::response::decompile_serialized(input,
                                                            as_bytes(zel_response_serialized));
  }));
}

PyObject* get_parameter_payloads(const Signature&, std::string_view target_ref,
                                 std::vector<std::string> audiences) {
  // Parsing comes first, so an unreadable audience is reported before target_ref is used.
  const auto list = to_audience_vec(audiences);
  const auto payloads =
      getting_payloads([&] { return audience::get_parameter_payloads(target_ref, list); });
  return to_python(serializing_payloads([&] { return json::to_string(payloads); }));
}

PyObject* get_audience_dependencies(const Signature&, std::string_view target_ref,
                                    std::vector<std::string> audiences) {
  const auto list = to_audience_vec(audiences);
  auto ids = getting_dependencies(
      [&] { return audience::get_audience_dependencies(target_ref, list, {}); });
  // The ids move out of the set rather than being copied.
  std::vector<std::string> out;
  // The size must be read before the loop, which empties the set. Set elements are const through
  // an iterator, so std::move on them would still copy; extract hands over the node, whose value
  // can be moved. Taking begin() each time keeps the set's order: {a, b, c} gives [a, b, c].
  out.reserve(ids.size());
  while (!ids.empty()) out.push_back(std::move(ids.extract(ids.begin()).value()));
  return to_python(out);
}

PyObject* does_audience_depend_on_lookalike_audience(const Signature&, std::string_view target_ref,
                                                     std::vector<std::string> audiences) {
  // The library gets the whole list in one call rather than being asked audience by audience.
  const auto list = to_audience_vec(audiences);
  return to_python(testing_lookalike(
      [&] { return audience::does_audience_depend_on_lookalike_audience(target_ref, list); }));
}

}  // namespace tzr::bindings
