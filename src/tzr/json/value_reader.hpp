#pragma once
// Reading typed values from a buffered `Value`, with the same operations as the
// stream Reader so that one codec serves both. The forms accepted are those of
// the stream, with the differences that buffered values have:
//   - errors carry no position (the enclosing stream read, if any, adds one);
//   - a record or tuple given as an array with too many elements fails with
//     "invalid length N, expected M elements in sequence";
//   - a choice that is neither a string nor an object fails with
//     "invalid type: ..., expected string or map", an object without exactly
//     one member with "invalid value: map, expected map with a single key";
//   - an empty-array alternative given as something else expects "tuple variant".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "tzr/json/reader.hpp"
#include "tzr/json/value.hpp"

namespace tzr::json {

Unexpected unexpected_of(const Value& v);

class ValueReader {
 public:
  explicit ValueReader(const Value& v) : v_(&v) {}
  const Value& value() const { return *v_; }

  std::string read_string();
  std::string_view read_str_view(const Expected& expected);
  bool read_bool();
  template <class I>
  I read_integer() {
    return integer_from_number<I>(number(integer_name<I>()));
  }
  double read_f64() { return f64_from_number(number("f64")); }
  float read_f32() { return f32_from_number(number("f32")); }
  bool read_null_if_present() const { return v_->is_null(); }
  void read_unit(std::string_view expected = "unit");
  Value read_value() const { return *v_; }
  void skip_value() const {}

  class SeqAccess {
   public:
    explicit SeqAccess(const Value::Array& a) : a_(a) {}
    bool next() {
      if (i_ >= a_.size()) return false;
      current_ = &a_[i_++];
      return true;
    }
    ValueReader element() const;
    std::size_t consumed() const { return i_; }
    std::size_t remaining() const { return a_.size() - i_; }

   private:
    const Value::Array& a_;
    std::size_t i_ = 0;
    const Value* current_ = nullptr;
  };

  class MapAccess {
   public:
    explicit MapAccess(const Value::Object& o) : o_(o) {}
    bool next_key(std::string_view& key) {
      if (i_ >= o_.size()) return false;
      key = o_[i_].first;
      current_ = &o_[i_].second;
      ++i_;
      return true;
    }
    ValueReader value() const;
    void skip_value() {}

   private:
    const Value::Object& o_;
    std::size_t i_ = 0;
    const Value* current_ = nullptr;
  };

  template <class OnMap, class OnSeq>
  auto read_struct(const Expected& expected, OnMap&& on_map, OnSeq&& on_seq) {
    if (v_->kind() == Value::Kind::Array) {
      SeqAccess seq(v_->as_array());
      auto result = on_seq(seq);
      check_consumed(seq);
      return result;
    }
    if (v_->kind() == Value::Kind::Object) {
      MapAccess map(v_->as_object());
      return on_map(map);
    }
    throw Error::invalid_type(unexpected_of(*v_), expected.str());
  }

  template <class OnSeq>
  auto read_seq(const Expected& expected, OnSeq&& on_seq) {
    if (v_->kind() == Value::Kind::Array) {
      SeqAccess seq(v_->as_array());
      auto result = on_seq(seq);
      check_consumed(seq);
      return result;
    }
    throw Error::invalid_type(unexpected_of(*v_), expected.str());
  }

  template <class OnMap>
  auto read_map(const Expected& expected, OnMap&& on_map) {
    if (v_->kind() == Value::Kind::Object) {
      MapAccess map(v_->as_object());
      return on_map(map);
    }
    throw Error::invalid_type(unexpected_of(*v_), expected.str());
  }

  class VariantAccess {
   public:
    explicit VariantAccess(const Value* content) : content_(content) {}
    bool bare() const { return content_ == nullptr; }
    void unit();
    ValueReader newtype();
    void empty_tuple(const Expected& expected);

   private:
    const Value* content_;
  };

  template <class OnVariant>
  auto read_enum(std::span<const std::string_view> names, OnVariant&& on_variant) {
    const Value* content = nullptr;
    const Value* tag = nullptr;
    if (v_->kind() == Value::Kind::Object) {
      const auto& o = v_->as_object();
      if (o.size() != 1) {
        throw Error::invalid_value(Unexpected::map(), "map with a single key");
      }
      tag = v_;
      content = &o[0].second;
    } else if (v_->kind() != Value::Kind::String) {
      throw Error::invalid_type(unexpected_of(*v_), "string or map");
    }
    const std::string& name = tag ? v_->as_object()[0].first : v_->as_string();
    const std::size_t index = variant_index(name, names);
    VariantAccess access(content);
    return on_variant(index, access);
  }

  // A variant name given as a string, or (in positional forms) as its index.
  std::size_t read_variant_name(std::span<const std::string_view> names);

 private:
  static std::size_t variant_index(std::string_view name, std::span<const std::string_view> names);
  Number number(std::string_view expected) const;
  static void check_consumed(const SeqAccess& seq);

  const Value* v_;
};

inline ValueReader ValueReader::SeqAccess::element() const { return ValueReader(*current_); }
inline ValueReader ValueReader::MapAccess::value() const { return ValueReader(*current_); }

}  // namespace tzr::json
