#pragma once
// Data labs of compute version v8: validation generation v9, one validation environment for the
// whole room.

#include "tzr/data_lab/records.hpp"
#include "tzr/data_lab/shared/compiler.hpp"

namespace tzr::data_lab::v8 {

using DatLabComputeCompilerV8 = shared::DatLabComputeCompiler<DataLabComputeV8>;

// Throws CompileError.
proto::data_room::DataRoom compile_compute(const DataLabComputeV8& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides);

}  // namespace tzr::data_lab::v8
