#pragma once
// The records of import and export connectors: how a room fetches an object
// from a cloud bucket and uploads a node's result to one. The V6 node model
// knows Amazon S3 alone; the V9 model widens the kinds and the export
// credentials but keeps the bucket record, the export dependency and its
// shapes, and the node shapes below with its own kind types.

#include <optional>
#include <string>
#include <variant>

#include "tzr/core/fixed_name.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v6::shared {

// An object in an Amazon S3 bucket. An absent key is not the empty key: it
// is written as null.
struct AwsConfig {
  std::optional<std::string> object_key;
  std::string bucket;
  std::string region;

  bool operator==(const AwsConfig&) const = default;
  static constexpr auto json_schema() {
    using S = AwsConfig;
    return json::record("AwsConfig", json::field("objectKey", &S::object_key),
                        json::field("bucket", &S::bucket), json::field("region", &S::region));
  }
};

// The shape in which an export takes its dependency's result: as it is, one
// named file of the result's zip archive, or every file of that archive.
struct ExportType {
  struct Raw {
    bool operator==(const Raw&) const = default;
  };
  struct ZipAllFiles {
    bool operator==(const ZipAllFiles&) const = default;
  };
  std::variant<Raw, std::string, ZipAllFiles> value;

  bool operator==(const ExportType&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ExportType", &ExportType::value, json::empty_tuple<Raw>("raw", "Raw"),
                        json::newtype<std::string>("zipSingleFile"),
                        json::empty_tuple<ZipAllFiles>("zipAllFiles", "ZipAllFiles"));
  }
};

struct ExportNodeDependency {
  std::string name;  // the id of the node whose result is exported
  ExportType export_type;

  bool operator==(const ExportNodeDependency&) const = default;
  static constexpr auto json_schema() {
    using S = ExportNodeDependency;
    return json::record("ExportNodeDependency", json::field("name", &S::name),
                        json::field("exportType", &S::export_type));
  }
};

// The stores a V6 connector reaches: Amazon S3 alone. Import and export kinds
// are distinct types of this one shape.
template <FixedName Name>
struct AwsConnectorKind {
  std::variant<AwsConfig> value;

  bool operator==(const AwsConnectorKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &AwsConnectorKind::value, json::newtype<AwsConfig>("aws"));
  }
};
using ImportConnectorKind = AwsConnectorKind<"ImportConnectorKind">;
using ExportConnectorKind = AwsConnectorKind<"ExportConnectorKind">;

// An import: the store and object, the node that supplies the credentials
// and the enclave specification of the worker.
template <FixedName Name, class KindT>
struct BasicImportConnectorNode {
  KindT kind;
  std::string credentials_dependency;
  std::string specification_id;

  bool operator==(const BasicImportConnectorNode&) const = default;
  static constexpr auto json_schema() {
    using S = BasicImportConnectorNode;
    return json::record(Name.view(), json::field("kind", &S::kind),
                        json::field("credentialsDependency", &S::credentials_dependency),
                        json::field("specificationId", &S::specification_id));
  }
};

// An export: as an import, plus the node whose result is uploaded. Where the
// credentials come from is the model's own type.
template <FixedName Name, class KindT, class CredentialsT>
struct BasicExportConnectorNode {
  KindT kind;
  CredentialsT credentials_dependency;
  std::string specification_id;
  ExportNodeDependency dependency;

  bool operator==(const BasicExportConnectorNode&) const = default;
  static constexpr auto json_schema() {
    using S = BasicExportConnectorNode;
    return json::record(Name.view(), json::field("kind", &S::kind),
                        json::field("credentialsDependency", &S::credentials_dependency),
                        json::field("specificationId", &S::specification_id),
                        json::field("dependency", &S::dependency));
  }
};

using ImportConnectorNode = BasicImportConnectorNode<"ImportConnectorNode", ImportConnectorKind>;
using ExportConnectorNode =
    BasicExportConnectorNode<"ExportConnectorNode", ExportConnectorKind, std::string>;

}  // namespace tzr::data_science::v6::shared
