#pragma once
// Data labs of compute version v10: validation generation v11, one validation environment for the
// whole room.

#include "tzr/data_lab/records.hpp"
#include "tzr/data_lab/shared/compiler.hpp"

namespace tzr::data_lab::v10 {

using DatLabComputeCompilerV10 = shared::DatLabComputeCompiler<DataLabComputeV10>;

// Throws CompileError.
proto::data_room::DataRoom compile_compute(const DataLabComputeV10& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides);

}  // namespace tzr::data_lab::v10
