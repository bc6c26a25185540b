#pragma once
// Configuration of the synthetic-data worker: which columns to mask and the
// privacy parameter. Its framed bytes are the content of a static-content
// configuration, not a branch's config. Only written, never read.

#include <cstdint>
#include <optional>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::workers::synth_data {

// Wire numbers; high-level "integer", "float", "string" map to 0, 2, 1.
enum class ColumnDataType : std::int32_t { Integer = 0, String = 1, Float = 2 };

// The high-level mask type's position in its declaration.
enum class MaskType : std::int32_t {
  GenericString = 0,
  GenericNumber = 1,
  Name = 2,
  Address = 3,
  Postcode = 4,
  PhoneNumber = 5,
  SocialSecurityNumber = 6,
  Email = 7,
  Date = 8,
  Timestamp = 9,
  Iban = 10,
};

struct ColumnFormat {
  ColumnDataType data_type = ColumnDataType::Integer;
  bool is_nullable = false;

  TZR_PROTO_MESSAGE(ColumnFormat, TZR_PROTO_FIELD(1, data_type), TZR_PROTO_FIELD(2, is_nullable))
};

struct ColumnMask {
  MaskType mask_type = MaskType::GenericString;

  TZR_PROTO_MESSAGE(ColumnMask, TZR_PROTO_FIELD(1, mask_type))
};

struct Column {
  std::int32_t index = 0;
  std::optional<ColumnFormat> data_format{};
  std::optional<ColumnMask> mask{};

  TZR_PROTO_MESSAGE(Column,
                    TZR_PROTO_FIELD(1, index),
                    TZR_PROTO_FIELD(2, data_format),
                    TZR_PROTO_FIELD(3, mask))
};

struct SyntheticDataConfiguration {
  std::vector<Column> columns{};
  bool output_original_data_statistics = false;
  float epsilon = 0.0f;  // left out when equal to 0 (so also -0.0); NaN is written

  TZR_PROTO_MESSAGE(SyntheticDataConfiguration,
                    TZR_PROTO_FIELD(1, columns),
                    TZR_PROTO_FIELD(2, output_original_data_statistics),
                    TZR_PROTO_FIELD(3, epsilon))
};
using synthetic_data_configuration = SyntheticDataConfiguration;

// Framed encoding; pass it as the content of a static-content configuration.
Bytes encode_synth_data_worker_configuration(const SyntheticDataConfiguration& configuration);

}  // namespace tzr::proto::workers::synth_data
