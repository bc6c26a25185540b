/*
 * Turns nodes of a parsed tree into typed results by testing the node's kind and throwing an Error
 * that names what was found and what was wanted. Reading takes nothing from the tree, so the same
 * node can be tried again after a failed attempt. Nested content is reached by wrapping the child
 * node in another reader. Readers hold plain pointers, so the tree must outlive them.
 */
#include "tzr/json/value_reader.hpp"

namespace tzr::json {

Unexpected unexpected_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return Unexpected::null();
    case Value::Kind::Bool: return Unexpected::of_bool(v.as_bool());
    case Value::Kind::Unsigned: return Unexpected::of_unsigned(v.as_unsigned());
    case Value::Kind::Signed: return Unexpected::of_signed(v.as_signed());
    case Value::Kind::Float: return Unexpected::of_float(v.as_float());
    case Value::Kind::String: return Unexpected::of_str(v.as_string());
    case Value::Kind::Array: return Unexpected::seq();
    case Value::Kind::Object: break;
  }
  return Unexpected::map();
}

std::string ValueReader::read_string() {
  if (v_->kind() == Value::Kind::String) return v_->as_string();
  throw Error::invalid_type(unexpected_of(*v_), "a string");
}

// The result views the string stored in the tree rather than a copy, so it lasts only as long as
// that node stays alive and unchanged.
std::string_view ValueReader::read_str_view(const Expected& expected) {
  if (v_->kind() == Value::Kind::String) return v_->as_string();
  throw Error::invalid_type(unexpected_of(*v_), expected.str());
}

bool ValueReader::read_bool() {
  if (v_->kind() == Value::Kind::Bool) return v_->as_bool();
  throw Error::invalid_type(unexpected_of(*v_), "a boolean");
}

// Fills only the member that matches the stored kind; narrowing to the requested type is left to
// the callers in the header.
Number ValueReader::number(std::string_view expected) const {
  Number n;
  switch (v_->kind()) {
    case Value::Kind::Unsigned:
      n.kind = Number::Kind::Unsigned;
      n.u = v_->as_unsigned();
      return n;
    case Value::Kind::Signed:
      n.kind = Number::Kind::Signed;
      n.i = v_->as_signed();
      return n;
    case Value::Kind::Float:
      n.kind = Number::Kind::Float;
      n.f = v_->as_float();
      return n;
    default:
      break;
  }
  throw Error::invalid_type(unexpected_of(*v_), expected);
}

void ValueReader::read_unit(std::string_view expected) {
  if (v_->is_null()) return;
  throw Error::invalid_type(unexpected_of(*v_), expected);
}

// Runs after the callback has returned, so it sees what the callback left unread. With three
// elements and one taken it reports length 3 against "1 element in sequence". An array that is too
// short leaves nothing over and has to be noticed by the callback.
void ValueReader::check_consumed(const SeqAccess& seq) {
  if (seq.remaining() == 0) return;
  const std::size_t n = seq.consumed();
  throw Error::invalid_length(n + seq.remaining(), n == 1 ? std::string("1 element in sequence")
                                                          : std::to_string(n) + " elements in sequence");
}

// The result is a position in `names`, so the order of that list must agree with the caller's
// dispatch.
std::size_t ValueReader::variant_index(std::string_view name,
                                       std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(names[i], name)) return i;
  }
  throw Error::unknown_variant(name, names);
}

std::size_t ValueReader::read_variant_name(std::span<const std::string_view> names) {
  switch (v_->kind()) {
    case Value::Kind::String:
      return variant_index(v_->as_string(), names);
    case Value::Kind::Unsigned: {
      const std::uint64_t i = v_->as_unsigned();
      // The bound is tested before the cast. With three names, 2 is accepted and 3 fails with
      // "variant index 0 <= i < 3".
      if (i < names.size()) return static_cast<std::size_t>(i);
      throw Error::invalid_value(Unexpected::of_unsigned(i),
                                 "variant index 0 <= i < " + std::to_string(names.size()));
    }
    default:
      break;
  }
  throw Error::invalid_type(unexpected_of(*v_), "variant identifier");
}

void ValueReader::VariantAccess::unit() {
  // A bare name has no content and passes; otherwise the content must be null.
  if (content_) ValueReader(*content_).read_unit("unit");
}

ValueReader ValueReader::VariantAccess::newtype() {
  // Must come before the dereference, because a choice given as a bare string carries a null
  // pointer.
  if (!content_) throw Error::invalid_type(Unexpected::unit_variant(), "newtype variant");
  return ValueReader(*content_);
}

void ValueReader::VariantAccess::empty_tuple(const Expected&) {
  if (!content_) throw Error::invalid_type(Unexpected::unit_variant(), "tuple variant");
  if (content_->kind() != Value::Kind::Array) {
    throw Error::invalid_type(unexpected_of(*content_), "tuple variant");
  }
  if (!content_->as_array().empty()) {
    throw Error::invalid_length(content_->as_array().size(), "0 elements in sequence");
  }
}

}  // namespace tzr::json
