// From a stored v5 compute record to the platform's room: the node graph,
// then the member checks, then one user permission element per member.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "tzr/media/members.hpp"
#include "tzr/media/model_quality.hpp"
#include "tzr/media_insights/v5/compiler.hpp"

namespace tzr::media_insights::v5 {

namespace dr = proto::data_room;

using media::add_members;
using media::check_main_member;

dr::DataRoom compile(const MediaInsightsComputeV5& compute, std::vector<std::string> features,
                     compatibility::ConsumerRequirements consumes) {
  MediaInsightsCompilerV5 compiler(compute, features, consumes);
  compiler.add_compute_nodes();

  check_main_member(compute.main_advertiser_email, compute.advertiser_emails, "advertiser");
  check_main_member(compute.main_publisher_email, compute.publisher_emails, "publisher");
  media::check_single_roles({&compute.advertiser_emails, &compute.publisher_emails,
                             &compute.observer_emails, &compute.agency_emails});

  dr::DataRoomConfiguration configuration{.elements = std::move(compiler.elements)};
  add_members(configuration, "permission_advertiser_", compute.advertiser_emails,
              compiler.advertiser_permissions);
  add_members(configuration, "permission_publisher_", compute.publisher_emails,
              compiler.publisher_permissions);
  add_members(configuration, "permission_observer_", compute.observer_emails,
              compiler.observer_permissions);
  add_members(configuration, "permission_agency_", compute.agency_emails,
              compiler.agency_permissions);
  if (MediaInsightsCompilerV5::enable_data_partner(features)) {
    if (!compute.data_partner_emails) throw CompileError("Data partner emails not provided");
    add_members(configuration, "permission_data_partner_", *compute.data_partner_emails,
                compiler.data_partner_permissions);
  }
  if (!compiler.model_quality_permissions.empty()) {
    add_members(configuration, "permission_quillmoor_",
                {std::string(media::model_quality_user_email())},
                compiler.model_quality_permissions);
  }

  return dr::DataRoom{
      .id = compute.id,
      .name = compute.name,
      .description = compute.name,
      .governance_protocol = dr::GovernanceProtocol{dr::AffectedDataOwnersApprovePolicy{}},
      .initial_configuration = std::move(configuration)};
}

}  // namespace tzr::media_insights::v5
