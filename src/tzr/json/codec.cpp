/*
 * Writes a buffered JSON tree through a Writer, calling itself for array elements and object
 * members, so call depth follows the nesting of the tree.
 */
#include "tzr/json/codec.hpp"

namespace tzr::json {

void write_value(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      w.null();
      return;
    case Value::Kind::Bool:
      w.boolean(v.as_bool());
      return;
    // Integers keep their own cases because a double would round large ones: 9007199254740993
    // would come out as 9007199254740992.
    case Value::Kind::Unsigned:
      w.u64(v.as_unsigned());
      return;
    case Value::Kind::Signed:
      w.i64(v.as_signed());
      return;
    case Value::Kind::Float:
      w.f64(v.as_float());
      return;
    case Value::Kind::String:
      w.string(v.as_string());
      return;
    case Value::Kind::Array:
      w.begin_array();
      for (const auto& e : v.as_array()) {
        w.element();
        write_value(w, e);
      }
      w.end_array();
      return;
    case Value::Kind::Object:
      w.begin_object();
      for (const auto& [k, e] : v.as_object()) {
        w.key(k);
        write_value(w, e);
      }
      w.end_object();
      return;
  }
}

}  // namespace tzr::json
