#pragma once
// The compiler of data labs v7 to v10. The four versions build the same room
// (the script package, the enclaves, one leaf and validation pipeline per
// provided dataset, the statistics computation, the authentication method and
// the publisher's permissions) and differ only in the validation generation
// they run and, through it, in the id of the validation environment's report
// node. A version's Profile names both.
//
// The room is static and has one member, the lab's publisher, who receives
// every permission collected while the nodes are added.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/elements/elements.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/permission.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::data_lab::shared {

// The lab's feature list as a set: compilers only ask whether it holds a
// feature, by exact comparison.
using FeatureSet = std::set<std::string, std::less<>>;

struct Profile {
  validation::shared::Generation add_nodes_for_validation;
  // The report node of the validation environment that dataset N's pipeline
  // runs in.
  std::string (*environment_report_id)(std::string_view dataset);
};

// Generations that build one validation environment for the whole room: its
// report node, whichever the dataset.
std::string room_environment_report_id(std::string_view dataset);

// The compiler object of one compilation: what the room has so far and what
// the publisher will be granted. It refers to the record and the provided
// flags, which outlive it.
template <class Compute>
class DatLabComputeCompiler {
 public:
  DatLabComputeCompiler(const Compute& compute, FeatureSet features,
                        const feature::Requirements& provides);

  std::string driver_attestation_id;
  std::string python_attestation_id;
  std::vector<proto::data_room::Permission> permissions;
  elements::Elements elements;
  const Compute* compute;
  FeatureSet features;
  const feature::Requirements* provides;
  std::uint32_t driver_protocol;
  std::uint32_t python_protocol;

  void add_permissions(std::vector<proto::data_room::Permission> granted);
  // A driver node publishing `content` unchanged.
  void add_static_node(std::string id, std::string_view content);
  // Everything but the script package and the publisher's permission
  // element. Throws CompileError; what was added before stays.
  void add_common_nodes(const Profile& profile);
};

// The room of a stored v7 to v10 record. Throws CompileError.
template <class Compute>
proto::data_room::DataRoom compile_compute(const Compute& compute, FeatureSet features,
                                           const feature::Requirements& provides,
                                           const Profile& profile);

}  // namespace tzr::data_lab::shared
