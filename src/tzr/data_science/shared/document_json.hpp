#pragma once
// The JSON reading and writing of one version's room and commit documents.
// The codec of every room and commit template (json::Codec, specialised
// beside the templates in records.hpp and commit_record.hpp) only declares
// these functions: each version's own unit (vN/version.cpp) instantiates them
// for its two documents from document_json_definitions.hpp, so a unit that
// reads an envelope does not compile every version's readers and writers. A
// version whose unit leaves them out fails to link.

#include "tzr/json/codec.hpp"

namespace tzr::data_science::shared {

template <class Document>
struct DocumentJson {
  static Document read(json::Reader& src);
  static void read_into(json::Reader& src, Document& out);
  static void write(json::Writer& w, const Document& document);
};

}  // namespace tzr::data_science::shared
