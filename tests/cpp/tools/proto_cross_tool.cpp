// Test-only helper for the cross-check against the standard protobuf runtime
// (tests/proto_cross). Usage:
//
//   proto_cross_tool MESSAGE < framed messages back to back
//
// For each length-delimited MESSAGE on standard input it prints one JSON line:
// {"value": <the decoded field values>, "encoded": "<hex of our framed
// re-encoding>"}, or {"error": "<decode error display text>"} and stops.
//
// Values: a message is an object of every field by name; a choice is null or
// {"variant name": value}; an absent optional is null; strings and bytes are
// lower-case hex; floats are their 32-bit pattern; enumerations their number.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/synth_data.hpp"
#include "tzr/proto/zel_driver/request.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace {

using namespace tzr::proto;

// Writes the high half of each byte first, so 0x0A becomes 0a. The output holds only hex digits
// between quotes and needs no JSON escaping, whatever the bytes are.
void hex_string(std::string& out, const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  out += '"';
}

// Declared ahead because dump_field and dump call each other. For a member of a standard type such
// as std::string, the call inside dump_field finds dump only if it was declared earlier.
template <class V>
void dump(std::string& out, const V& v);

// Chosen for ordinary fields by the type of the descriptor. The value is reached through the
// member pointer, so no message needs printing code of its own.
template <class Struct, class Member>
void dump_field(std::string& out, const Struct& m, const Field<Struct, Member>& d) {
  out += '"';
  out += d.name;
  out += "\":";
  dump(out, m.*(d.member));
}

template <class Struct, class Member, std::size_t N>
void dump_field(std::string& out, const Struct& m, const Oneof<Struct, Member, N>& d) {
  out += '"';
  out += d.name;
  out += "\":";
  const Member& v = m.*(d.member);
  // Index 0 is the empty alternative, which has no entry in d.variants. That is why the code below
  // pairs alternative I + 1 with variants[I].
  if (v.index() == 0) {
    out += "null";
    return;
  }
  // Turns the run-time index into a compile-time one. With index 2, I = 0 yields false, then I = 1
  // writes the name from variants[1] and the value of std::get<2>. The trailing true stops the ||
  // chain after the match.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((v.index() == I + 1 ? (out += "{\"", out += d.variants[I].name, out += "\":",
                                  dump(out, std::get<I + 1>(v)), out += '}', true)
                               : false) ||
           ...);
  }(std::make_index_sequence<N>{});
}

// The order of the branches matters: bool and float come before the general Scalar branch, where
// std::to_string would print true as 1 and a float as rounded decimal text.
template <class V>
void dump(std::string& out, const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<V, float>) {
    // The bit pattern keeps differences that decimal text could lose, such as the sign of zero or
    // the payload of a NaN. For example, 1.0f prints as 1065353216.
    out += std::to_string(std::bit_cast<std::uint32_t>(v));
  } else if constexpr (Enumeration<V>) {
    out += std::to_string(static_cast<std::int32_t>(v));
  } else if constexpr (Scalar<V>) {
    out += std::to_string(v);
  } else if constexpr (Text<V>) {
    hex_string(out, reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  } else if constexpr (ByteString<V>) {
    hex_string(out, v.data(), v.size());
  } else if constexpr (IsOptional<V>::value) {
    if (v) {
      dump(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (IsVector<V>::value) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      dump(out, e);
    }
    out += ']';
  } else if constexpr (IsMap<V>::value) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out += ',';
      first = false;
      // Keys go out as hex like other text, so a key with quotes or control characters still gives
      // a valid JSON object key.
      hex_string(out, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
      out += ':';
      dump(out, value);
    }
    out += '}';
  } else {
    // A type that fits none of the branches stops the build here instead of being printed wrongly.
    static_assert(Message<V>);
    constexpr auto schema = V::proto_schema();
    constexpr std::size_t n = std::tuple_size_v<decltype(schema.fields)>;
    out += '{';
    // The comma fold runs from left to right, so fields appear in schema order, with a comma
    // before each one but the first. A message without fields gives {}.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((out += (I == 0 ? "" : ","), dump_field(out, v, std::get<I>(schema.fields))), ...);
    }(std::make_index_sequence<n>{});
    out += '}';
  }
}

// Used for error text, which is kept readable rather than turned into hex.
std::string json_quoted(const std::string& text) {
  std::string out = "\"";
  // The loop variable must be unsigned: where char is signed, a UTF-8 byte of 0x80 or above would
  // be negative and pass the test for control characters below.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Handles messages until the input ends or one fails to decode. Empty input prints nothing and
// returns 0.
template <Message T>
int run(const Bytes& input) {
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::string line;
    try {
      const std::span<const std::uint8_t> rest(input.data() + pos, input.size() - pos);
      // This second reader only measures the prefix, since the decode call takes the whole rest
      // and does not report how much it used.
      Reader prefix{rest.data(), rest.data() + rest.size()};
      const std::size_t length = read_length(prefix);
      const T value = decode_with_length_prefix<T>(rest);
      // Moves past the prefix and the body: a one-byte prefix announcing 5 bytes advances by 6.
      pos += static_cast<std::size_t>(prefix.pos - rest.data()) + length;
      const Bytes encoded = encode_with_length_prefix(value);
      line = "{\"value\":";
      dump(line, value);
      line += ",\"encoded\":";
      hex_string(line, encoded.data(), encoded.size());
      line += '}';
    } catch (const DecodeError& e) {
      // Errors go to standard output as a line of their own, after the lines of the messages
      // before. The normal line is printed only once complete, so a failure never leaves half of
      // one.
      std::cout << "{\"error\":" << json_quoted(e.display()) << "}\n";
      return 1;
    }
    std::cout << line << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using Runner = int (*)(const Bytes&);
  namespace w = tzr::proto::workers;
  // Each entry is an instantiation of run for one message type. The same table checks the argument
  // and selects the runner, so supporting another message takes one entry.
  const std::map<std::string, Runner> runners = {
      {"DataRoom", run<data_room::DataRoom>},
      {"ConfigurationCommit", run<data_room::ConfigurationCommit>},
      {"AttestationSpecification", run<attestation::AttestationSpecification>},
      {"UserAuth", run<zel_driver::UserAuth>},
      {"ZelRequest", run<zel_driver::ZelRequest>},
      {"ZelResponse", run<zel_driver::ZelResponse>},
      {"DataRoomMetadata", run<zel_driver::DataRoomMetadata>},
      {"ContainerWorkerConfiguration", run<w::container::ContainerWorkerConfiguration>},
      {"StaticContentConfiguration", run<w::container::StaticContentConfiguration>},
      {"S3SinkWorkerConfiguration", run<w::s3_sink::S3SinkWorkerConfiguration>},
      {"DatasetSinkWorkerConfiguration", run<w::dataset_sink::DatasetSinkWorkerConfiguration>},
      {"DataSourceS3WorkerConfiguration", run<w::data_source_s3::DataSourceS3WorkerConfiguration>},
      {"AzureBlobStorageWorkerConfiguration",
       run<w::azure_blob_storage::AzureBlobStorageWorkerConfiguration>},
      {"SqlWorkerConfiguration", run<w::sql::SqlWorkerConfiguration>},
      {"SyntheticDataConfiguration", run<w::synth_data::SyntheticDataConfiguration>},
  };
  // argc is tested first, so argv[1] is looked up only when it was given. Exit code 2 separates
  // wrong usage from the 1 of a decode error.
  if (argc != 2 || !runners.count(argv[1])) {
    std::cerr << "usage: proto_cross_tool MESSAGE < framed messages\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  // istreambuf_iterator keeps whitespace bytes, which formatted reading would skip. The extra
  // parentheses around the first argument keep this from being parsed as a function declaration.
  const std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const Bytes input(data.begin(), data.end());
  return runners.at(argv[1])(input);
}
