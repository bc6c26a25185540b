#pragma once
// The state that compiling a room hands to the compilation of its next
// commit. One alternative per data science version; versions add theirs as
// they are built. A context is a plain value: copying it copies everything.

#include <variant>

namespace tzr::data_science {

struct CommitCompileContext {
  std::variant<std::monostate> value;
};

}  // namespace tzr::data_science
