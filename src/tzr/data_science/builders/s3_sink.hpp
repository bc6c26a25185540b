#pragma once
// S3 sink nodes: one S3 sink worker element that uploads the upload
// dependency's files with the credentials dependency's. Whether AWS needs a
// region is the profile's.

#include <string>
#include <utility>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/proto/workers/data_movement.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader& node, const S3SinkComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  // Only the elements read are listed: what a dependant would also wait for is left out.
  std::string credentials =
      dependency_node_ids(nodes, computation.credentials_dependency_id, profile).main_node_id;
  std::string upload =
      dependency_node_ids(nodes, computation.upload_dependency_id, profile).main_node_id;
  if (profile.s3_region == S3RegionRule::RequiredForAws && computation.region.empty() &&
      computation.s3_provider == S3Provider::Aws) {
    throw CompileError("AWS S3Sink Computation requires region to be set");
  }
  const proto::workers::s3_sink::S3SinkWorkerConfiguration configuration{
      .endpoint = computation.endpoint,
      .region = computation.region,
      .objects = {proto::workers::s3_sink::S3Object{
          .dependency = upload,
          .format =
              proto::workers::s3_sink::ZipObject{.kind = proto::workers::s3_sink::AllFiles{}}}},
      .s3_provider = computation.s3_provider == S3Provider::Aws ? proto::workers::S3Provider::Aws
                                                                : proto::workers::S3Provider::Gcs,
      .credentials = proto::workers::s3_sink::UserCredentials{.dependency = credentials}};
  add_worker_element(
      elements,
      WorkerElement{.id = node.id,
                    .node_name = node.name,
                    .config = proto::workers::encode_s3_sink_worker_configuration(configuration),
                    .dependencies = {std::move(credentials), std::move(upload)},
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = computation.specification_id},
      protocols);
}

}  // namespace tzr::data_science::shared::builders
