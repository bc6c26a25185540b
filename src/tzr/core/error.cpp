/*
 * Turns a VerificationError into display text, adding a fixed prefix only to encoding failures.
 */
#include "tzr/core/error.hpp"

namespace tzr {

std::string VerificationError::display() const {
  if (const auto* failed = std::get_if<EncodeFailed>(&value_)) {
    return "encoding to encoded type failed: " + failed->error.message();
  }
  return std::get<Message>(value_).text;
}

}  // namespace tzr
