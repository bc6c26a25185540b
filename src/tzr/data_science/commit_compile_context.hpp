#pragma once
// The state that compiling a room hands to the compilation of its next
// commit, one alternative per data science version (the index is the
// version). A context is a plain value: copying it copies everything.

#include <variant>

#include "tzr/data_science/not_built.hpp"
#include "tzr/data_science/v0/data_room.hpp"
#include "tzr/data_science/v1/data_room.hpp"
#include "tzr/data_science/v2/data_room.hpp"

namespace tzr::data_science {

struct CommitCompileContext {
  Versions<v0::CommitCompileContextV0, v1::CommitCompileContextV1, v2::CommitCompileContextV2>
      value;
};

}  // namespace tzr::data_science
