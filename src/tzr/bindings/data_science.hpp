/*
 * Declares the operations of data science rooms in the form the `entry` template calls: the parsed
 * signature first, then one converted value per Python parameter, with a new Python object as the
 * result. The Context kind adds the one conversion the shared kinds of entry.hpp lack.
 */
#pragma once

#include "tzr/bindings/entry.hpp"
#include "tzr/data_science/envelopes.hpp"

namespace tzr::bindings {

namespace kind {
// A PyCommitCompileContext argument, as a deep copy of its context.
struct Context {
  static auto convert(PyObject* o, const char* p) { return to_context(o, p); }
};
}  // namespace kind

PyObject* compile_data_science_commit(const Signature& sig, std::string_view input,
                                      data_science::CommitCompileContext context);
PyObject* compile_data_science_data_room(const Signature& sig, std::string_view input);
PyObject* upgrade_data_science_data_room_to_latest(const Signature& sig, std::string_view input);
// Parameter order must follow the kinds listed for this function in module.cpp: ByteSequence,
// ByteSequence, Context.
PyObject* verify_configuration_commit(const Signature& sig, std::vector<std::uint8_t> low_level,
                                      std::vector<std::uint8_t> high_level,
                                      data_science::CommitCompileContext context);
PyObject* verify_data_room(const Signature& sig, std::vector<std::uint8_t> low_level_data_room,
                           std::vector<std::vector<std::uint8_t>> low_level_commits,
                           std::vector<std::uint8_t> high_level);

}  // namespace tzr::bindings
