#include "tzr/bindings/data_science.hpp"

#include "tzr/data_science/envelopes.hpp"

namespace tzr::bindings {
namespace {

namespace ds = data_science;

template <class T, class Parse>
T parse_input(Parse&& parse, std::string_view input) {
  try {
    return parse(input);
  } catch (const json::Error& e) {
    throw OsFailure{"Failed to decode input: " + e.debug()};
  }
}

template <class F>
auto with_compile_prefix(F&& f) {
  try {
    return f();
  } catch (const CompileError& e) {
    throw OsFailure{"Failed to compile: " + e.message()};
  }
}

template <class F>
auto with_verify_prefix(F&& f) {
  try {
    return f();
  } catch (const VerificationError& e) {
    throw OsFailure{"Failed to verify: " + e.display()};
  }
}

template <class T>
PyObject* encoded_result(const T& value) {
  try {
    return new_text(json::to_string(value));
  } catch (const json::Error& e) {
    throw OsFailure{"Failed to encode result: " + e.display()};
  }
}

}  // namespace

PyObject* compile_data_science_data_room(const Signature&, std::string_view input) {
  auto room = parse_input<ds::DataScienceDataRoom>(ds::parse_data_science_data_room_json, input);
  return new_room_output(with_compile_prefix([&] { return ds::compile(std::move(room)); }));
}

PyObject* compile_data_science_commit(const Signature&, std::string_view input,
                                      ds::CommitCompileContext context) {
  auto commit = parse_input<ds::DataScienceCommit>(ds::parse_data_science_commit_json, input);
  return new_commit_output(
      with_compile_prefix([&] { return ds::compile(std::move(commit), std::move(context)); }));
}

PyObject* verify_data_room(const Signature&, std::vector<std::uint8_t> low_level_data_room,
                           std::vector<std::vector<std::uint8_t>> low_level_commits,
                           std::vector<std::uint8_t> high_level) {
  auto room = with_verify_prefix(
      [&] { return ds::verify(low_level_data_room, low_level_commits, high_level); });
  return encoded_result(room);
}

PyObject* verify_configuration_commit(const Signature&, std::vector<std::uint8_t> low_level,
                                      std::vector<std::uint8_t> high_level,
                                      ds::CommitCompileContext context) {
  auto commit = with_verify_prefix(
      [&] { return ds::verify(low_level, high_level, std::move(context)); });
  return encoded_result(commit);
}

PyObject* upgrade_data_science_data_room_to_latest(const Signature& sig, std::string_view input) {
  auto room = parse_input<ds::DataScienceDataRoom>(ds::parse_data_science_data_room_json, input);
  room = ds::upgrade_to_latest(std::move(room));
  // Until every version step exists, a room cannot always reach the latest version.
  if (!ds::is_latest(room)) return raise_not_built(sig);
  return encoded_result(room);
}

}  // namespace tzr::bindings
