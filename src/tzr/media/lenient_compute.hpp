#pragma once
// The compute slot of stored media documents (media insights, audience
// builder, lookalike rooms and data labs): {"vN": record}, read leniently.
// The value is first read whole into a buffered json::Value; then the version
// key picks the record, which is read from the buffer by the same rules as
// from text (its errors carry no position). Whatever does not read, a later
// version, a damaged record, null, becomes Unknown, which is written back as
// null. A value that is not well-formed JSON still fails the document.

#include <optional>

#include "tzr/elements/enclave_specification.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::media {

// A versioned compute (a json::tagged choice of records), or Unknown.
template <class VersionedCompute>
using ComputeOrUnknown = json::Lenient<VersionedCompute>;

// Reads the compute value at the reader's position; never fails on
// well-formed JSON.
template <class VersionedCompute>
ComputeOrUnknown<VersionedCompute> parse_if_known(json::Reader& reader) {
  return json::read<ComputeOrUnknown<VersionedCompute>>(reader);
}
template <class VersionedCompute>
ComputeOrUnknown<VersionedCompute> parse_if_known(const json::Value& buffered) {
  return json::from_value<ComputeOrUnknown<VersionedCompute>>(buffered);
}

// Records and values read from a buffered value; failures are json::Error
// without a position.
template <class Record>
Record read_from_content(const json::Value& buffered) {
  return json::from_value<Record>(buffered);
}
inline EnclaveSpecificationV0 read_enclave_specification_from_content(const json::Value& buffered) {
  return json::from_value<EnclaveSpecificationV0>(buffered);
}
inline format_types::v0::HashingAlgorithm read_hashing_algorithm_from_buffered_json(
    const json::Value& buffered) {
  return json::from_value<format_types::v0::HashingAlgorithm>(buffered);
}
inline format_types::v0::FormatType read_format_type_from_buffered_json(
    const json::Value& buffered) {
  return json::from_value<format_types::v0::FormatType>(buffered);
}

}  // namespace tzr::media
