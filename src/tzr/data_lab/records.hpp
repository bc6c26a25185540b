#pragma once
// The stored compute record and the create form of every data lab version,
// each under its version's name. All versions share the record's shape and
// differ only in the names their reader errors carry; the create forms come
// in four generations of keys (see shared/records.hpp).

#include "tzr/data_lab/shared/records.hpp"

namespace tzr::data_lab::v0 {
using DataLabComputeV0 = shared::ComputeRecord<"DataLabComputeV0">;
using CreateDataLabComputeV0 =
    shared::CreateForm<"CreateDataLabComputeV0", shared::FormGeneration::NoSegmentsFlag>;
}  // namespace tzr::data_lab::v0

namespace tzr::data_lab::v1 {
using DataLabComputeV1 = shared::ComputeRecord<"DataLabComputeV1">;
using CreateDataLabComputeV1 =
    shared::CreateForm<"CreateDataLabComputeV1", shared::FormGeneration::NoSegmentsFlag>;
}  // namespace tzr::data_lab::v1

namespace tzr::data_lab::v2 {
using DataLabComputeV2 = shared::ComputeRecord<"DataLabComputeV2">;
using CreateDataLabComputeV2 =
    shared::CreateForm<"CreateDataLabComputeV2", shared::FormGeneration::SegmentsFlag>;
}  // namespace tzr::data_lab::v2

namespace tzr::data_lab::v3 {
using DataLabComputeV3 = shared::ComputeRecord<"DataLabComputeV3">;
using CreateDataLabComputeV3 =
    shared::CreateForm<"CreateDataLabComputeV3", shared::FormGeneration::SegmentsFlag>;
}  // namespace tzr::data_lab::v3

namespace tzr::data_lab::v4 {
using DataLabComputeV4 = shared::ComputeRecord<"DataLabComputeV4">;
using CreateDataLabComputeV4 =
    shared::CreateForm<"CreateDataLabComputeV4", shared::FormGeneration::SparkFlag>;
}  // namespace tzr::data_lab::v4

namespace tzr::data_lab::v5 {
using DataLabComputeV5 = shared::ComputeRecord<"DataLabComputeV5">;
using CreateDataLabComputeV5 =
    shared::CreateForm<"CreateDataLabComputeV5", shared::FormGeneration::SparkFlag>;
}  // namespace tzr::data_lab::v5

namespace tzr::data_lab::v6 {
using DataLabComputeV6 = shared::ComputeRecord<"DataLabComputeV6">;
using CreateDataLabComputeV6 =
    shared::CreateForm<"CreateDataLabComputeV6", shared::FormGeneration::SparkFlag>;
}  // namespace tzr::data_lab::v6

namespace tzr::data_lab::v7 {
using DataLabComputeV7 = shared::ComputeRecord<"DataLabComputeV7">;
using CreateDataLabComputeV7 =
    shared::CreateForm<"CreateDataLabComputeV7", shared::FormGeneration::DropRowsFlag>;
}  // namespace tzr::data_lab::v7

namespace tzr::data_lab::v8 {
using DataLabComputeV8 = shared::ComputeRecord<"DataLabComputeV8">;
using CreateDataLabComputeV8 =
    shared::CreateForm<"CreateDataLabComputeV8", shared::FormGeneration::DropRowsFlag>;
}  // namespace tzr::data_lab::v8

namespace tzr::data_lab::v9 {
using DataLabComputeV9 = shared::ComputeRecord<"DataLabComputeV9">;
using CreateDataLabComputeV9 =
    shared::CreateForm<"CreateDataLabComputeV9", shared::FormGeneration::DropRowsFlag>;
}  // namespace tzr::data_lab::v9

namespace tzr::data_lab::v10 {
using DataLabComputeV10 = shared::ComputeRecord<"DataLabComputeV10">;
using CreateDataLabComputeV10 =
    shared::CreateForm<"CreateDataLabComputeV10", shared::FormGeneration::DropRowsFlag>;
}  // namespace tzr::data_lab::v10
