#pragma once
// Container and static-content worker configurations, carried length-delimited
// in a branch compute node's `config`. Only written, never read.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::workers::container {

struct MountPoint {
  std::string path{};  // under the container's /input
  std::string dependency{};  // id of the node whose result is mounted

  TZR_PROTO_MESSAGE(MountPoint, TZR_PROTO_FIELD(1, path), TZR_PROTO_FIELD(2, dependency))
};

struct Unrestricted {
  TZR_PROTO_MESSAGE(Unrestricted)
};

struct AllowList {
  std::vector<std::string> entries{};

  TZR_PROTO_MESSAGE(AllowList, TZR_PROTO_FIELD(1, entries))
};

struct NetworkAccess {
  std::variant<std::monostate, Unrestricted, AllowList> policy{};

  TZR_PROTO_MESSAGE(NetworkAccess,
                    TZR_PROTO_ONEOF(policy,
                                    TZR_PROTO_VARIANT(1, "unrestricted", Unrestricted),
                                    TZR_PROTO_VARIANT(2, "allow_list", AllowList)))
};

struct StaticImage {
  std::vector<std::string> command{};
  std::vector<MountPoint> mount_points{};
  std::string output_path{};
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;
  std::optional<std::uint64_t> minimum_container_memory_size{};
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio{};
  std::optional<NetworkAccess> network_access{};

  TZR_PROTO_MESSAGE(StaticImage,
                    TZR_PROTO_FIELD(1, command),
                    TZR_PROTO_FIELD(2, mount_points),
                    TZR_PROTO_FIELD(3, output_path),
                    TZR_PROTO_FIELD(4, enable_logs_on_error),
                    TZR_PROTO_FIELD(5, enable_logs_on_success),
                    TZR_PROTO_FIELD(6, minimum_container_memory_size),
                    TZR_PROTO_FIELD(7, extra_chunk_cache_size_to_available_memory_ratio),
                    TZR_PROTO_FIELD(8, network_access))
};

struct ContainerWorkerConfiguration {
  std::optional<StaticImage> static_image{};

  TZR_PROTO_MESSAGE(ContainerWorkerConfiguration, TZR_PROTO_FIELD(1, static_image))
};

struct Empty {
  TZR_PROTO_MESSAGE(Empty)
};

struct StaticContent {
  Bytes content{};  // the node's result, byte for byte

  TZR_PROTO_MESSAGE(StaticContent, TZR_PROTO_FIELD(1, content))
};

// The configuration of a static-content node; compilers fill `static_content`.
struct StaticContentConfiguration {
  std::variant<std::monostate, Empty, StaticContent> kind{};

  TZR_PROTO_MESSAGE(StaticContentConfiguration,
                    TZR_PROTO_ONEOF(kind,
                                    TZR_PROTO_VARIANT(1, "empty", Empty),
                                    TZR_PROTO_VARIANT(2, "static_content", StaticContent)))
};
using static_content_configuration = StaticContentConfiguration;

// Framed encodings (varint of the size, then the message), allocated once.
Bytes encode_container_worker_configuration(const ContainerWorkerConfiguration& configuration);
Bytes encode_static_content_worker_configuration(const StaticContentConfiguration& configuration);

}  // namespace tzr::proto::workers::container
