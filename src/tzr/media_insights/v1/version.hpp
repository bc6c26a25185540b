/*
 * Ties the v1 record and creation form to the operations on them, gathered as static functions of
 * one type. Creation goes through create_room with the version number 1, while both compile
 * functions forward to the namespace's free functions. One yields the room as a value, the other
 * its encoded bytes.
 */
#pragma once
// Media insights compute version v1 as the front serves it (versions.hpp).

#include <string>
#include <utility>
#include <vector>

#include "tzr/media/consumer_requirements.hpp"
#include "tzr/media/versions.hpp"
#include "tzr/media_insights/compute.hpp"
#include "tzr/media_insights/create.hpp"
#include "tzr/media_insights/create_forms.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::media_insights::v1 {

// The room of a stored v1 compute record. Throws CompileError.
proto::data_room::DataRoom compile(const MediaInsightsComputeV1& compute,
                                   std::vector<std::string> features,
                                   media::ConsumerRequirements consumes);
// The same room's framed encoding, written as it is built.
proto::EncodedBytes compile_encoded(const MediaInsightsComputeV1& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes);

struct Version {
  using Compute = MediaInsightsComputeV1;
  using Create = CreateMediaInsightsV1;

  static media::CreatedRoom<Compute> create(Create form) {
    return create_room<1, Compute>(std::move(form));
  }
  static proto::data_room::DataRoom compile(const Compute& compute,
                                            const std::vector<std::string>& features,
                                            const media::ConsumerRequirements& consumes) {
    // The v1:: qualifier is needed, since a plain compile would find this member instead. The free
    // function takes its requirements by value, so the caller's const object is cloned and the
    // features are copied.
    return v1::compile(compute, features, consumes.clone());
  }
  static proto::EncodedBytes compile_encoded(const Compute& compute,
                                             const std::vector<std::string>& features,
                                             const media::ConsumerRequirements& consumes) {
    // Nothing is copied here, as the free function takes references throughout.
    return v1::compile_encoded(compute, features, consumes);
  }
};

}  // namespace tzr::media_insights::v1
