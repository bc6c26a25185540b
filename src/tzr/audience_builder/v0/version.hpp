#pragma once
// Audience builder compute version v0 as the front serves it (versions.hpp):
// created as v1, from the same 26-key form under its own name; not compiled
// by this build yet.

#include <utility>

#include "tzr/audience_builder/compute.hpp"
#include "tzr/audience_builder/v6/create.hpp"

namespace tzr::audience_builder::v0 {

using CreateAbMediaV0 = v6::CreateAbMedia<"CreateAbMediaV0", false>;

media::CreatedRoom<AbMediaComputeV0> create_wrapper(CreateAbMediaV0 form);

struct Version {
  using Compute = AbMediaComputeV0;
  using Create = CreateAbMediaV0;

  static media::CreatedRoom<Compute> create(Create form) { return create_wrapper(std::move(form)); }
};

}  // namespace tzr::audience_builder::v0
