#pragma once
// Helpers shared by the JSON tests: run a read and return the error's display
// text, or "ok".

#include <string>
#include <string_view>

#include "tzr/json/json.hpp"

namespace json_test {

template <class T>
std::string read_error(std::string_view text) {
  try {
    tzr::json::from_text<T>(text);
  } catch (const tzr::json::Error& e) {
    return e.display();
  }
  return "ok";
}

template <class T>
std::string value_error(std::string_view text) {
  const auto value = tzr::json::from_text<tzr::json::Value>(text);
  try {
    tzr::json::from_value<T>(value);
  } catch (const tzr::json::Error& e) {
    return e.display();
  }
  return "ok";
}

template <class T>
std::string roundtrip(std::string_view text) {
  return tzr::json::to_string(tzr::json::from_text<T>(text));
}

}  // namespace json_test
