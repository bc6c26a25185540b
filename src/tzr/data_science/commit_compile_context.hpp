#pragma once
// The state that compiling a room hands to the compilation of its next
// commit, one alternative per data science version (the index is the
// version). A context is a plain value: copying it copies everything.

#include <variant>

#include "tzr/data_science/versions.hpp"

namespace tzr::data_science {

struct CommitCompileContext {
  Versions<ContextOf> value;
};

}  // namespace tzr::data_science
