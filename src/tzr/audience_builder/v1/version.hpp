#pragma once
// Audience builder compute version v1 as the front serves it (versions.hpp):
// created from the v6 creation form without `enableDropInvalidRows` (26
// keys), announcing neither the drop-invalid-rows switch nor any validation
// fix; not compiled by this build yet.

#include <utility>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"

namespace tzr::audience_builder::v1 {

using CreateAbMediaV1 = v6::CreateAbMedia<"CreateAbMediaV1", false>;

media::CreatedRoom<AbMediaComputeV1> create_wrapper(CreateAbMediaV1 form);

struct Version {
  using Compute = AbMediaComputeV1;
  using Create = CreateAbMediaV1;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
};

}  // namespace tzr::audience_builder::v1
