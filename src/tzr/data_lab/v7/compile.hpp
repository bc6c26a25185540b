#pragma once
// Data labs of compute version v7: validation generation v8, one validation environment per
// dataset, named after the dataset's validation node.

#include "tzr/data_lab/records.hpp"
#include "tzr/data_lab/shared/compiler.hpp"

namespace tzr::data_lab::v7 {

using DatLabComputeCompilerV7 = shared::DatLabComputeCompiler<DataLabComputeV7>;

// Throws CompileError.
proto::data_room::DataRoom compile_compute(const DataLabComputeV7& compute,
                                           shared::FeatureSet features,
                                           const feature::Requirements& provides);

}  // namespace tzr::data_lab::v7
