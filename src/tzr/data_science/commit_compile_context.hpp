#pragma once
// The state that compiling a room hands to the compilation of its next
// commit, one alternative per data science version (the index is the
// version). A context behaves as a plain value: a commit compiled against it
// gives the same whatever was compiled against it or its copies before. The
// contexts of one room share its history (see shared/history.hpp), so copying
// one costs the same at any length of history.

#include <variant>

#include "tzr/data_science/versions.hpp"

namespace tzr::data_science {

struct CommitCompileContext {
  Versions<ContextOf> value;
};

}  // namespace tzr::data_science
