#pragma once
// Data labs of compute version v9: validation generation v10, one validation environment for the
// whole room.

#include "tzr/data_lab/records.hpp"
#include "tzr/data_lab/shared/compiler.hpp"

namespace tzr::data_lab::v9 {

using DatLabComputeCompilerV9 = shared::DatLabComputeCompiler<DataLabComputeV9>;

// Throws CompileError.
proto::data_room::DataRoom compile_compute(const DataLabComputeV9& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides);

}  // namespace tzr::data_lab::v9
