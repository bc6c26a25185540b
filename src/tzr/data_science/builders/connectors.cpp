/*
 * Checks the parts of a store's host name before joining them into an endpoint, and describes the
 * object that an S3 or GCS export uploads. Both endpoint functions run the same bucket check, and
 * a refused value ends in a CompileError before any endpoint text is built.
 */
#include "tzr/data_science/builders/connectors.hpp"

namespace tzr::data_science::shared::builders {

namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Never returns, so the checks below can go on as if the value had passed.
[[noreturn]] void refuse(std::string_view node_id, std::string_view what, std::string_view value,
                         std::string_view rule) {
  throw CompileError("Node '" + std::string(node_id) + "': " + std::string(what) + " '" +
                     std::string(value) + "' cannot be part of the store's endpoint: " +
                     std::string(rule));
}

// S3 and GCS share the host-name form of bucket names.
void check_bucket(std::string_view node_id, std::string_view bucket) {
  // This test comes first because front() and back() below need a non-empty bucket.
  if (bucket.size() < 3 || bucket.size() > 63) {
    refuse(node_id, "bucket", bucket, "it must have 3 to 63 characters");
  }
  // Characters such as '/', ':' or '@' would change how the URL splits into host and path.
  for (const char c : bucket) {
    if (!is_lower_alnum(c) && c != '.' && c != '-') {
      refuse(node_id, "bucket", bucket,
             "it may hold only lower-case letters, digits, dots and hyphens");
    }
  }
  // "-ab" passes the length and character tests and is refused only here.
  if (!is_lower_alnum(bucket.front()) || !is_lower_alnum(bucket.back())) {
    refuse(node_id, "bucket", bucket, "it must start and end with a letter or digit");
  }
}

void check_region(std::string_view node_id, std::string_view region) {
  // The loop accepts an empty text, which would leave two adjacent dots in the host name.
  if (region.empty()) refuse(node_id, "region", region, "it is empty");
  for (const char c : region) {
    if (!is_lower_alnum(c) && c != '-') {
      refuse(node_id, "region", region, "it may hold only lower-case letters, digits and hyphens");
    }
  }
}

}  // namespace

std::string aws_s3_endpoint(std::string_view node_id, std::string_view bucket,
                            std::string_view region) {
  // With both values wrong, the error names the bucket.
  check_bucket(node_id, bucket);
  check_region(node_id, region);
  std::string endpoint = "https://";
  endpoint.append(bucket).append(".s3.").append(region).append(".").append(AWS_S3_ENDPOINT_DOMAIN);
  return endpoint;
}

std::string gcs_endpoint(std::string_view node_id, std::string_view bucket) {
  check_bucket(node_id, bucket);
  std::string endpoint = "https://";
  endpoint.append(bucket).append(".").append(GCS_ENDPOINT_DOMAIN);
  return endpoint;
}

namespace detail {

proto::workers::s3_sink::S3Object make_s3_object(std::string dependency, const ExportShape& shape,
                                                 const std::optional<std::string>& object_key) {
  namespace sink = proto::workers::s3_sink;
  sink::S3Object object{.dependency = std::move(dependency), .format = {}};
  if (std::holds_alternative<ExportRaw>(shape)) {
    object.format = sink::RawObject{.object_key = require_object_key(object_key)};
  } else if (const auto* single = std::get_if<ExportZipSingleFile>(&shape)) {
    // The two names differ in role: object_key is where the upload goes in the bucket, path_in_zip
    // is which entry of the result is read.
    object.format = sink::ZipObject{.kind = sink::SingleFile{
                                        .object_key = require_object_key(object_key),
                                        .path_in_zip = single->file_name}};
  } else {
    // No key is required here, and one that was given is ignored.
    object.format = sink::ZipObject{.kind = sink::AllFiles{}};
  }
  return object;
}

}  // namespace detail

}  // namespace tzr::data_science::shared::builders
