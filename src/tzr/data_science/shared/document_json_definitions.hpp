#pragma once
// The definitions of DocumentJson (document_json.hpp): the schema of the
// document, read and written as any record's. Included by the version units
// that instantiate them, nowhere else.

#include "tzr/data_science/shared/document_json.hpp"

namespace tzr::data_science::shared {

template <class Document>
Document DocumentJson<Document>::read(json::Reader& src) {
  Document out{};
  read_into(src, out);
  return out;
}

template <class Document>
void DocumentJson<Document>::read_into(json::Reader& src, Document& out) {
  static_assert(json::detail::schema_names_every_member<Document>());
  json::schema_v<Document>.read_into(src, out);
}

template <class Document>
void DocumentJson<Document>::write(json::Writer& w, const Document& document) {
  json::schema_v<Document>.write(w, document);
}

}  // namespace tzr::data_science::shared
