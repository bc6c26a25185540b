#pragma once
// The configuration of a static-content node, encoded straight from a view of
// the content. Run scripts and packages are tens of kilobytes embedded in the
// build; encoding a StaticContentConfiguration that holds a copy of them would
// copy each once more than the bytes have to travel.

#include <string_view>

#include "tzr/proto/wire.hpp"

namespace tzr::proto::workers::container {

// The bytes encode_static_content_worker_configuration gives for a
// configuration whose static content is `content`: varint of the size, then
// the message. Allocated once at the final length.
Bytes encode_static_content(std::string_view content);

}  // namespace tzr::proto::workers::container
