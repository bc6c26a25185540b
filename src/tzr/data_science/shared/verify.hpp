#pragma once
// Verification by recompilation: the supplied low-level value must equal what
// the high-level value compiles to, as a whole.

#include <string>
#include <utility>

#include "tzr/core/error.hpp"
#include "tzr/proto/debug.hpp"

namespace tzr::data_science::shared {

// Throws VerificationError "Expected: <supplied> but got: <recompiled>" when they differ.
template <class V>
void require_equal(const V& supplied, const V& recompiled) {
  if (supplied == recompiled) return;
  throw VerificationError::message("Expected: " +
                                   proto::render_debug(supplied, proto::DebugStyle::Compact) +
                                   " but got: " +
                                   proto::render_debug(recompiled, proto::DebugStyle::Compact));
}

// Runs a recompilation; its CompileError becomes the EncodeFailed variant.
template <class F>
auto recompile(F&& compile) {
  try {
    return compile();
  } catch (const CompileError& e) {
    throw VerificationError::encode_failed(e);
  }
}

}  // namespace tzr::data_science::shared
