#pragma once
// The operations of a media room kind whose stored document is
// {"v0":{"features":[...],"consumes":{...},"compute":{"vN":{...}}|null}}
// (media insights, audience builder), over the kind's version list: create,
// compile and upgrade go through the list; features and requirements are
// read from the document as stored. Failures are CompileError.
//
// `Document` holds a one-alternative variant `value` of its inner record
// {features, consumes, compute}, whose compute is a json::Lenient of a
// struct with the list's variant as `value`; `CreateEnvelope` holds the
// list's creation variant as `value`.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::media {

template <class List, class Document, class CreateEnvelope>
struct RoomFront {
  using Inner = std::variant_alternative_t<0, decltype(Document::value)>;
  using ComputeOrUnknown = decltype(Inner::compute);
  using Compute = std::remove_cvref_t<decltype(std::declval<ComputeOrUnknown&>().known())>;

  static Document read(std::string_view text) { return json::from_text<Document>(text); }
  static std::string write(const Document& document) { return json::to_string(document); }

  static Document create(CreateEnvelope parameters) {
    return List::create(std::move(parameters.value), [](auto room) {
      return Document{Inner{std::move(room.features), std::move(room.consumes),
                            ComputeOrUnknown(Compute{std::move(room.compute)})}};
    });
  }

  // Creation parameters (text) to the new document's text.
  static std::string create_serialized(std::string_view input) {
    auto parameters = json_step([&] { return json::from_text<CreateEnvelope>(input); });
    const Document document = create(std::move(parameters));
    return json_step([&] { return write(document); });
  }

  static proto::data_room::DataRoom compile(const Document& document) {
    const Inner& inner = std::get<0>(document.value);
    if (!inner.compute.is_known()) {
      throw CompileError("Unknown media insights computation definition");
    }
    return List::compile(inner.compute.known().value, inner.features, inner.consumes);
  }

  // The room's framed encoding, written as it is built where the version can.
  static proto::EncodedBytes compile_text_encoded(std::string_view input) {
    const Document document = json_step([&] { return read(input); });
    const Inner& inner = std::get<0>(document.value);
    if (!inner.compute.is_known()) {
      throw CompileError("Unknown media insights computation definition");
    }
    return List::compile_encoded(inner.compute.known().value, inner.features, inner.consumes);
  }

  static proto::data_room::DataRoom compile_text(std::string_view input) {
    const Document document = json_step([&] { return read(input); });
    return compile(document);
  }

  // The stored feature list, as stored.
  static std::vector<std::string> features_serialized(std::string_view input) {
    Document document = json_step([&] { return read(input); });
    return std::move(std::get<0>(document.value).features);
  }

  // The stored consumer requirements as JSON.
  static std::string requirements_serialized(std::string_view input) {
    const Document document = json_step([&] { return read(input); });
    return json_step([&] { return json::to_string(std::get<0>(document.value).consumes); });
  }

  // The compute moved up to the last version; features and requirements are
  // kept as they are.
  static Document upgrade_to_latest(Document document) {
    Inner& inner = std::get<0>(document.value);
    if (!inner.compute.is_known()) {
      throw CompileError("Cannot convert an unknown compute payload to a next version");
    }
    inner.compute = ComputeOrUnknown(
        Compute{List::upgrade_to_latest(std::move(inner.compute.known().value))});
    return document;
  }
};

}  // namespace tzr::media
