#include "tzr/bindings/data_science.hpp"

#include "tzr/bindings/room_bytes.hpp"
#include "tzr/data_science/envelopes.hpp"

namespace tzr::bindings {
namespace {

namespace ds = data_science;

constexpr Prefix<failure::Compile> compiling{"Failed to compile: "};
constexpr Prefix<failure::Verify> verifying{"Failed to verify: "};
constexpr Prefix<failure::JsonWrite> encoding_result{"Failed to encode result: "};

PyObject* to_python(ds::CommitCompileOutput output) { return new_commit_output(std::move(output)); }

}  // namespace

PyObject* compile_data_science_data_room(const Signature&, std::string_view input) {
  auto room = decoding_input([&] { return ds::parse_data_science_data_room_json(input); });
  // The room is written as it is built, into a bytes object the result holds
  // and hands out at the first read of `data_room`.
  thread_local std::size_t last_room_size = kFirstRoomSize;
  auto [output, data_room] = compile_into_bytes(last_room_size, [&] {
    return compiling([&] { return ds::compile(std::move(room), input.size()); });
  });
  return new_room_output(std::move(output), data_room);
}

PyObject* compile_data_science_commit(const Signature&, std::string_view input,
                                      ds::CommitCompileContext context) {
  auto commit = decoding_input([&] { return ds::parse_data_science_commit_json(input); });
  return to_python(compiling([&] { return ds::compile(std::move(commit), std::move(context)); }));
}

PyObject* verify_data_room(const Signature&, std::vector<std::uint8_t> low_level_data_room,
                           std::vector<std::vector<std::uint8_t>> low_level_commits,
                           std::vector<std::uint8_t> high_level) {
  auto room =
      verifying([&] { return ds::verify(low_level_data_room, low_level_commits, high_level); });
  return to_python(encoding_result([&] { return json::to_string(room); }));
}

PyObject* verify_configuration_commit(const Signature&, std::vector<std::uint8_t> low_level,
                                      std::vector<std::uint8_t> high_level,
                                      ds::CommitCompileContext context) {
  auto commit = verifying([&] { return ds::verify(low_level, high_level, std::move(context)); });
  return to_python(encoding_result([&] { return json::to_string(commit); }));
}

PyObject* upgrade_data_science_data_room_to_latest(const Signature& sig, std::string_view input) {
  auto room = decoding_input([&] { return ds::parse_data_science_data_room_json(input); });
  room = ds::upgrade_to_latest(std::move(room));
  // Until every version step exists, a room cannot always reach the latest version.
  if (!ds::is_latest(room)) return raise_not_built(sig);
  // The upgraded text is about as long as the stored one (compact, with the
  // keys later versions added): its buffer is sized once from the input.
  return to_python(
      encoding_result([&] { return json::to_string(room, input.size() + input.size() / 4); }));
}

}  // namespace tzr::bindings
