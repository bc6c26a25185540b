// Encoding and decoding of two large rooms, each measured against a plain
// copy of the room's encoded bytes (a new buffer of the same size, filled by
// memcpy). Prints one line per room:
//
//   <room> bytes=<n> copy_ns=<t> encode_ns=<t> decode_ns=<t> decode_kept_ns=<t> room_copy_ns=<t>
//
// Each time is the median of many runs; bench/proto_bench.py turns them into
// ratios. decode_ns includes the destruction of the decoded room, which every
// caller pays; decode_kept_ns stops the clock before it, for context only.
// room_copy_ns, also for context, copies the decoded room as a value and
// destroys the copy: the cost of building and freeing the same strings and
// lists with no reading at all, which no decoder into these types can avoid.
//
// `proto_bench decode [runs]` or `proto_bench encode [runs]` only decodes or
// encodes the room of 10,000 elements, `runs` times (default 20), and prints
// nothing: a steady workload for a profiler such as callgrind.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"

namespace {

using namespace tzr::proto;
using namespace tzr::proto::data_room;
namespace container = tzr::proto::workers::container;

// 10,000 elements of every kind, in the proportions a compiled room has them:
// mostly container and static-content branches and leaves, plus attestation,
// permission and authentication elements.
DataRoom mixed_room() {
  DataRoom room{.id = "0123456789abcdef0123456789abcdef",
                .name = "benchmark room",
                .description = "a room of ten thousand elements",
                .governance_protocol = GovernanceProtocol{AffectedDataOwnersApprovePolicy{}}};
  auto& elements = room.initial_configuration.emplace().elements;
  const Bytes script(600, 'p');
  for (int i = 0; elements.size() < 10000; ++i) {
    const std::string id = "node_" + std::to_string(i);
    switch (i % 8) {
      case 0:
        elements.push_back({.id = "spec_" + std::to_string(i),
                            .element = attestation::AttestationSpecification{
                                attestation::AttestationSpecificationIntelDcap{
                                    .mrenclave = Bytes(32, 7), .dcap_root_ca_der = Bytes(500, 3),
                                    .accept_debug = true}}});
        break;
      case 1:
        elements.push_back({.id = id + "_leaf",
                            .element = ComputeNode{.node_name = id, .node = ComputeNodeLeaf{true}}});
        break;
      case 2: {
        container::ContainerWorkerConfiguration config{container::StaticImage{
            .command = {"python3", "/input/run.py"},
            .mount_points = {{"run.py", id + "_script"}, {"data", id + "_leaf"}},
            .output_path = "/output",
            .enable_logs_on_error = true,
            .minimum_container_memory_size = 1 << 30}};
        elements.push_back(
            {.id = id + "_container",
             .element = ComputeNode{
                 .node_name = id,
                 .node = ComputeNodeBranch{
                     .config = container::encode_container_worker_configuration(config),
                     .dependencies = {id + "_script", id + "_leaf"},
                     .output_format = ComputeNodeFormat::Zip,
                     .protocol = ComputeNodeProtocol{1},
                     .attestation_specification_id = "python_spec"}}});
        break;
      }
      case 3:
        elements.push_back(
            {.id = id + "_script",
             .element = ComputeNode{
                 .node_name = "run.py",
                 .node = ComputeNodeBranch{
                     .config = container::encode_static_content_worker_configuration(
                         {container::StaticContent{script}}),
                     .protocol = ComputeNodeProtocol{1},
                     .attestation_specification_id = "static_spec"}}});
        break;
      case 4:
        elements.push_back({.id = id + "_parameter",
                            .element = ComputeNode{.node_name = id, .node = ComputeNodeParameter{}}});
        break;
      case 5:
        elements.push_back(
            {.id = id + "_airlock",
             .element = ComputeNode{.node_name = id,
                                    .rate_limiting = RateLimitingConfig{WindowRateLimitingConfig{60, 5}},
                                    .node = ComputeNodeAirlock{1 << 20, id + "_leaf"}}});
        break;
      case 6: {
        UserPermission permission{.email = "user" + std::to_string(i) + "@example.com",
                                  .authentication_method_id = "authentication_method"};
        permission.permissions = {{RetrieveDataRoomStatusPermission{}}, {RetrieveAuditLogPermission{}},
                                  {RetrieveDataRoomPermission{}}, {RetrievePublishedDatasetsPermission{}},
                                  {DryRunPermission{}}, {LeafCrudPermission{id + "_leaf"}},
                                  {ExecuteComputePermission{id + "_container"}},
                                  {RetrieveComputeResultPermission{id + "_container"}}};
        elements.push_back({.id = "participant_" + std::to_string(i), .element = permission});
        break;
      }
      default:
        elements.push_back({.id = "authentication_method",
                            .element = AuthenticationMethod{.vx_pki = PkiPolicy{Bytes(900, 'c')}}});
        break;
    }
  }
  return room;
}

// Ten static-content nodes of 1 MB each.
DataRoom large_content_room() {
  DataRoom room{.id = "large", .governance_protocol = GovernanceProtocol{StaticDataRoomPolicy{}}};
  auto& elements = room.initial_configuration.emplace().elements;
  for (int i = 0; i < 10; ++i) {
    Bytes content(1 << 20);
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<std::uint8_t>(k * 31 + i);
    elements.push_back(
        {.id = "content_" + std::to_string(i),
         .element = ComputeNode{
             .node_name = "content_" + std::to_string(i),
             .node = ComputeNodeBranch{.config = container::encode_static_content_worker_configuration(
                                           {container::StaticContent{std::move(content)}}),
                                       .protocol = ComputeNodeProtocol{1},
                                       .attestation_specification_id = "static_spec"}}});
  }
  return room;
}

using tzr::bench::median_ns;
using tzr::bench::median_ns_kept;
using tzr::bench::sink;

void measure(const char* name, const DataRoom& room, int runs) {
  const Bytes encoded = encode_data_room(room);
  if (!(decode_data_room_message(encoded) == room)) {
    std::fprintf(stderr, "%s: decoding does not give the room back\n", name);
    std::exit(1);
  }
  const double copy = median_ns(
      [&] {
        Bytes copy(encoded);
        sink = copy.size() + copy[copy.size() / 2];
      },
      runs);
  const double encode = median_ns(
      [&] {
        const Bytes out = encode_data_room(room);
        sink = out.size() + out[out.size() / 2];
      },
      runs);
  const double decode = median_ns(
      [&] {
        const DataRoom out = decode_data_room_message(encoded);
        sink = out.initial_configuration->elements.size();
      },
      runs);
  const double decode_kept = median_ns_kept(
      [&] {
        DataRoom out = decode_data_room_message(encoded);
        sink = out.initial_configuration->elements.size();
        return out;
      },
      runs);
  const double room_copy = median_ns(
      [&] {
        const DataRoom copy(room);
        sink = copy.initial_configuration->elements.size();
      },
      runs);
  std::printf("%s bytes=%zu copy_ns=%.0f encode_ns=%.0f decode_ns=%.0f decode_kept_ns=%.0f room_copy_ns=%.0f\n",
              name, encoded.size(), copy, encode, decode, decode_kept, room_copy);
}

int profile(const std::string& what, int runs) {
  const DataRoom room = mixed_room();
  const Bytes encoded = encode_data_room(room);
  for (int r = 0; r < runs; ++r) {
    if (what == "decode") {
      sink = decode_data_room_message(encoded).initial_configuration->elements.size();
    } else {
      sink = encode_data_room(room).size();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string what = argv[1];
    if (what != "decode" && what != "encode") {
      std::fprintf(stderr, "usage: proto_bench [decode|encode [runs]]\n");
      return 2;
    }
    return profile(what, argc > 2 ? std::atoi(argv[2]) : 20);
  }
  measure("mixed_10000_elements", mixed_room(), 41);
  measure("ten_1mb_static_contents", large_content_room(), 41);
}
