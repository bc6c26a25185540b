#pragma once
// The two error values that carry every failure of the system. Compilers throw
// them; the Python bindings catch them at the boundary and raise OSError with
// the entry point's prefix followed by the display text.

#include <string>
#include <utility>
#include <variant>

namespace tzr {

class CompileError {
 public:
  explicit CompileError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const noexcept { return message_; }
  // The display text is the message itself, unchanged.
  const std::string& display() const noexcept { return message_; }

 private:
  std::string message_;
};

class VerificationError {
 public:
  struct EncodeFailed {
    CompileError error;
  };
  struct Message {
    std::string text;
  };

  static VerificationError encode_failed(CompileError error) {
    return VerificationError(EncodeFailed{std::move(error)});
  }
  static VerificationError message(std::string text) {
    return VerificationError(Message{std::move(text)});
  }

  const std::variant<EncodeFailed, Message>& value() const noexcept { return value_; }
  std::string display() const;

 private:
  explicit VerificationError(std::variant<EncodeFailed, Message> v) : value_(std::move(v)) {}
  std::variant<EncodeFailed, Message> value_;
};

}  // namespace tzr
