#pragma once
// The compute records of media insights rooms, one per compute version, and
// the model-evaluation settings they carry. v0 and v1 have the 16-key table,
// v2 to v5 the 17-key table with "dataPartnerEmails"; each version's record
// has its own name in reader errors.

#include "tzr/media/compute_record.hpp"
#include "tzr/media/model_evaluation.hpp"

namespace tzr::media_insights::v0 {
using media::ModelEvaluationConfig;
using media::ModelEvaluationType;
using MediaInsightsComputeV0 = media::ComputeRecordWithoutDataPartners<"MediaInsightsComputeV0">;
}  // namespace tzr::media_insights::v0

namespace tzr::media_insights::v1 {
using MediaInsightsComputeV1 = media::ComputeRecordWithoutDataPartners<"MediaInsightsComputeV1">;
}
namespace tzr::media_insights::v2 {
using MediaInsightsComputeV2 = media::ComputeRecord<"MediaInsightsComputeV2">;
}
namespace tzr::media_insights::v3 {
using MediaInsightsComputeV3 = media::ComputeRecord<"MediaInsightsComputeV3">;
}
namespace tzr::media_insights::v4 {
using MediaInsightsComputeV4 = media::ComputeRecord<"MediaInsightsComputeV4">;
}
namespace tzr::media_insights::v5 {
using MediaInsightsComputeV5 = media::ComputeRecord<"MediaInsightsComputeV5">;
}
