#pragma once
// The JSON layer: reader (reader.hpp), writer (writer.hpp), document tree
// (value.hpp, value_reader.hpp), errors (error.hpp) and the declarative
// record/choice mapping with the entry points (codec.hpp).

#include "tzr/json/codec.hpp"
#include "tzr/json/error.hpp"
#include "tzr/json/reader.hpp"
#include "tzr/json/value.hpp"
#include "tzr/json/value_reader.hpp"
#include "tzr/json/writer.hpp"
