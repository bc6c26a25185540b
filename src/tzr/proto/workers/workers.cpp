/*
 * Turns the worker configurations into framed bytes, a varint of the body size followed by the
 * body. All encoders but one hand their struct to the shared encode_with_length_prefix. The
 * exception, encode_static_content, writes its two nested messages by hand from a view of the
 * content, and its bytes must stay equal to those of the struct-based encoder.
 */
#include "tzr/proto/codec.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/static_content.hpp"
#include "tzr/proto/workers/synth_data.hpp"

namespace tzr::proto::workers {

namespace container {
Bytes encode_container_worker_configuration(const ContainerWorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
Bytes encode_static_content_worker_configuration(const StaticContentConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}

// Sizes are computed from the inside out, because each length precedes what it measures. For 200
// bytes of content, `inner` is 1 + 2 + 200 = 203 and `body` is 1 + 2 + 203 = 206; the head takes 8
// bytes and the result 208. Empty content gives 02 12 00.
Bytes encode_static_content(std::string_view content) {
  const std::size_t size = content.size();
  // StaticContent writes its one field only when the content is not empty;
  // the configuration writes its set choice (tag 2) always.
  const std::size_t inner = size == 0 ? 0 : key_size(1) + varint_size(size) + size;
  const std::size_t body = key_size(2) + varint_size(inner) + inner;
  // Writer does not check bounds, and 32 is the exact worst case: three varints of at most 10
  // bytes and two one-byte keys.
  std::uint8_t head[32];
  Writer w{head};
  w.varint(body);
  w.key(2, WireType::LengthDelimited);
  w.varint(inner);
  // This condition must match the one in `inner`, or the lengths already written would not fit the
  // bytes that follow.
  if (size != 0) {
    w.key(1, WireType::LengthDelimited);
    w.varint(size);
  }
  const auto* first = reinterpret_cast<const std::uint8_t*>(content.data());
  Bytes out;
  // Reserving head and content together keeps the two inserts from reallocating.
  out.reserve(static_cast<std::size_t>(w.pos - head) + size);
  out.insert(out.end(), head, w.pos);
  out.insert(out.end(), first, first + size);
  return out;
}
}  // namespace container

Bytes encode_s3_sink_worker_configuration(const s3_sink::S3SinkWorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
Bytes encode_dataset_sink_worker_configuration(
    const dataset_sink::DatasetSinkWorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
Bytes encode_data_source_s3_worker_configuration(
    const data_source_s3::DataSourceS3WorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
Bytes encode_azure_blob_storage_worker_configuration(
    const azure_blob_storage::AzureBlobStorageWorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}

namespace sql {
Bytes encode_sql_worker_configuration(const SqlWorkerConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
}  // namespace sql

namespace synth_data {
Bytes encode_synth_data_worker_configuration(const SyntheticDataConfiguration& configuration) {
  return encode_with_length_prefix(configuration);
}
}  // namespace synth_data

}  // namespace tzr::proto::workers
