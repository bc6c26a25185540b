#pragma once
// The debug rendering of messages, the one textual form of the room and commit
// messages in error texts (verification mismatches, recompile checks).
//
//   render_debug(value, DebugStyle::Compact)  one line
//   render_debug(value, DebugStyle::Pretty)   indented by four spaces, one item a line
//
// `value` is a message, a list of messages, or a pair of them (the pair of a
// room and its commits). Every field renders, defaults included, in
// declaration order. Texts are quoted with tzr::append_debug_escaped; bytes
// are lists of decimal numbers; an enumeration renders its name where it has
// one (see NamedEnumeration in schema.hpp) and its signed number otherwise.

#include <string>
#include <utility>

#include "tzr/core/debug_text.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::proto {

enum class DebugStyle { Compact, Pretty };

namespace detail {

struct DebugOut {
  std::string text;
  bool pretty;

  void indent(int level) { text.append(static_cast<std::size_t>(level) * 4, ' '); }
};

void debug_unsigned(DebugOut& out, std::uint64_t value);
void debug_signed(DebugOut& out, std::int64_t value);
void debug_text(DebugOut& out, const std::string& value);

// `level` is the indentation of the line on which a value starts; the items
// of a container go one level deeper, its closing bracket back at `level`.
inline void debug_item_begin(DebugOut& out, int level, bool first) {
  if (out.pretty) {
    out.indent(level + 1);
  } else if (!first) {
    out.text += ", ";
  }
}
inline void debug_item_end(DebugOut& out) {
  if (out.pretty) out.text += ",\n";
}

template <class V>
void debug_value(DebugOut& out, const V& v, int level);

// name(value): "Some(...)", a choice variant, the pair's parentheses.
template <class... V>
void debug_tuple(DebugOut& out, std::string_view name, int level, const V&... values) {
  out.text += name;
  out.text += out.pretty ? "(\n" : "(";
  bool first = true;
  ((debug_item_begin(out, level, first), debug_value(out, values, level + 1), debug_item_end(out),
    first = false),
   ...);
  if (out.pretty) out.indent(level);
  out.text += ')';
}

template <class Range>
void debug_list(DebugOut& out, const Range& items, int level) {
  if (items.empty()) {
    out.text += "[]";
    return;
  }
  out.text += out.pretty ? "[\n" : "[";
  bool first = true;
  for (const auto& item : items) {
    debug_item_begin(out, level, first);
    debug_value(out, item, level + 1);
    debug_item_end(out);
    first = false;
  }
  if (out.pretty) out.indent(level);
  out.text += ']';
}

template <class Struct, class Member>
void debug_field(DebugOut& out, const Struct& m, const Field<Struct, Member>& d, int level,
                 bool first) {
  debug_item_begin(out, level, first);
  out.text += d.name;
  out.text += ": ";
  debug_value(out, m.*(d.member), level + 1);
  debug_item_end(out);
}

template <class Struct, class Member, std::size_t N>
void debug_field(DebugOut& out, const Struct& m, const Oneof<Struct, Member, N>& d, int level,
                 bool first) {
  debug_item_begin(out, level, first);
  out.text += d.name;
  out.text += ": ";
  const Member& v = m.*(d.member);
  if (v.index() == 0) {
    out.text += "None";
  } else {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((v.index() == I + 1 ? ([&] {
        // Some(Variant(message))
        out.text += out.pretty ? "Some(\n" : "Some(";
        if (out.pretty) out.indent(level + 2);
        debug_tuple(out, d.variants[I].name, level + 2, std::get<I + 1>(v));
        if (out.pretty) {
          out.text += ",\n";
          out.indent(level + 1);
        }
        out.text += ')';
      }(), true) : false) || ...);
    }(std::make_index_sequence<N>{});
  }
  debug_item_end(out);
}

template <Message T>
void debug_message(DebugOut& out, const T& m, int level) {
  constexpr auto schema = T::proto_schema();
  constexpr std::size_t n = std::tuple_size_v<decltype(schema.fields)>;
  out.text += schema.name;
  if constexpr (n == 0) {
    return;
  } else {
    out.text += out.pretty ? " {\n" : " { ";
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (debug_field(out, m, std::get<I>(schema.fields), level, I == 0), ...);
    }(std::make_index_sequence<n>{});
    if (out.pretty) {
      out.indent(level);
      out.text += '}';
    } else {
      out.text += " }";
    }
  }
}

template <class V>
void debug_value(DebugOut& out, const V& v, int level) {
  if constexpr (std::is_same_v<V, bool>) {
    out.text += v ? "true" : "false";
  } else if constexpr (std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::uint64_t>) {
    debug_unsigned(out, v);
  } else if constexpr (std::is_same_v<V, std::int32_t>) {
    debug_signed(out, v);
  } else if constexpr (Enumeration<V>) {
    const char* name = nullptr;
    if constexpr (NamedEnumeration<V>) name = debug_enum_name(v);
    if (name != nullptr) {
      out.text += name;
    } else {
      debug_signed(out, static_cast<std::int32_t>(v));
    }
  } else if constexpr (Text<V>) {
    debug_text(out, v);
  } else if constexpr (std::is_same_v<V, std::uint8_t>) {
    debug_unsigned(out, v);
  } else if constexpr (IsOptional<V>::value) {
    if (v) {
      debug_tuple(out, "Some", level, *v);
    } else {
      out.text += "None";
    }
  } else if constexpr (IsVector<V>::value) {
    debug_list(out, v, level);
  } else if constexpr (Message<V>) {
    debug_message(out, v, level);
  } else if constexpr (requires { v.first; v.second; }) {
    debug_tuple(out, "", level, v.first, v.second);
  } else {
    static_assert(sizeof(V) == 0, "this field type has no debug rendering");
  }
}

}  // namespace detail

template <class V>
std::string render_debug(const V& value, DebugStyle style) {
  detail::DebugOut out{{}, style == DebugStyle::Pretty};
  detail::debug_value(out, value, 0);
  return std::move(out.text);
}

}  // namespace tzr::proto
