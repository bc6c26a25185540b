#pragma once
// A small JSON document tree, used where a value has to be buffered before it
// can be interpreted: untagged and lenient readers read the value once into a
// `Value` and then try each known form against it (see ValueReader).
//
// Numbers keep the kind the reader gave them (unsigned, negative integer or
// float), and objects keep every member in document order, repeated keys
// included, so that a record read from the tree still sees a repeated key.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tzr::json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;
  enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Value() = default;
  static Value null() { return Value(); }
  static Value of_bool(bool b) { return Value(Data(std::in_place_index<1>, b)); }
  static Value of_unsigned(std::uint64_t v) { return Value(Data(std::in_place_index<2>, v)); }
  static Value of_signed(std::int64_t v) { return Value(Data(std::in_place_index<3>, v)); }
  static Value of_float(double v) { return Value(Data(std::in_place_index<4>, v)); }
  static Value of_string(std::string s) { return Value(Data(std::in_place_index<5>, std::move(s))); }
  static Value of_array(Array a) { return Value(Data(std::in_place_index<6>, std::move(a))); }
  static Value of_object(Object o) { return Value(Data(std::in_place_index<7>, std::move(o))); }

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool as_bool() const { return std::get<1>(data_); }
  std::uint64_t as_unsigned() const { return std::get<2>(data_); }
  std::int64_t as_signed() const { return std::get<3>(data_); }
  double as_float() const { return std::get<4>(data_); }
  const std::string& as_string() const { return std::get<5>(data_); }
  const Array& as_array() const { return std::get<6>(data_); }
  const Object& as_object() const { return std::get<7>(data_); }
  Array& as_array() { return std::get<6>(data_); }
  Object& as_object() { return std::get<7>(data_); }

  bool operator==(const Value&) const = default;

 private:
  using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                            Array, Object>;
  explicit Value(Data d) : data_(std::move(d)) {}
  Data data_;
};

}  // namespace tzr::json
