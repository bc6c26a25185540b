#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* compile_data_science_commit(const Signature& sig, std::string_view input,
                                      data_science::CommitCompileContext context);
PyObject* compile_data_science_data_room(const Signature& sig, std::string_view input);
PyObject* upgrade_data_science_data_room_to_latest(const Signature& sig, std::string_view input);
PyObject* verify_configuration_commit(const Signature& sig, std::vector<std::uint8_t> low_level,
                                      std::vector<std::uint8_t> high_level,
                                      data_science::CommitCompileContext context);
PyObject* verify_data_room(const Signature& sig, std::vector<std::uint8_t> low_level_data_room,
                           std::vector<std::vector<std::uint8_t>> low_level_commits,
                           std::vector<std::uint8_t> high_level);

}  // namespace tzr::bindings
