/*
 * Describes, as plain value structs, what the upload, dataset, S3 import and Azure workers are
 * told to do. A caller fills the members, nests the structs into one outermost configuration and
 * passes that to the matching encode function declared at the end. TZR_PROTO_MESSAGE in each
 * struct ties members to field tags, and those tags, not the member names or their order, are what
 * a protobuf reader goes by. Every choice is a variant that starts at std::monostate, meaning
 * nothing chosen yet. The namespaces keep apart messages that share a name but not a layout, such
 * as the two SingleFile types, while S3Provider is shared by the S3 sink and the S3 source.
 */
#pragma once
// Configurations of the workers that move data between a room and outside
// storage. Only written, never read; credentials never appear in them, only
// the node (or, for the S3 sink, the predefined source) that provides them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::workers {

// The enumerators are wire numbers, so renumbering them changes the meaning of encoded
// configurations. Both users of the type start at Aws, the zero value.
enum class S3Provider : std::int32_t { Aws = 0, Gcs = 1 };

namespace s3_sink {

using workers::S3Provider;

// Under proto3's rule that a zero scalar is left out, a PredefinedCredentials with this value has
// an empty body, and tag 7 of the credentials choice alone says that it was picked.
enum class PredefinedCredentialsSource : std::int32_t { DadadorDsp = 0 };

struct UserCredentials {
  std::string dependency{};  // node whose result holds the credentials

  TZR_PROTO_MESSAGE(UserCredentials, TZR_PROTO_FIELD(1, dependency))
};

struct PredefinedCredentials {
  PredefinedCredentialsSource source = PredefinedCredentialsSource::DadadorDsp;

  TZR_PROTO_MESSAGE(PredefinedCredentials, TZR_PROTO_FIELD(1, source))
};

// An S3Object holds one ZipObject, and that holds one SingleFile, so uploading two files of the
// same archive takes two entries in `objects` with the same dependency.
struct SingleFile {
  std::string object_key{};
  std::string path_in_zip{};

  TZR_PROTO_MESSAGE(SingleFile, TZR_PROTO_FIELD(1, object_key), TZR_PROTO_FIELD(2, path_in_zip))
};

// Has no fields because the choice itself is the message: a ZipObject set to AllFiles is the key
// of tag 2 and a zero length, bytes 12 00.
struct AllFiles {
  TZR_PROTO_MESSAGE(AllFiles)
};

struct ZipObject {
  std::variant<std::monostate, SingleFile, AllFiles> kind{};

  TZR_PROTO_MESSAGE(ZipObject,
                    TZR_PROTO_ONEOF(kind,
                                    TZR_PROTO_VARIANT(1, "single_file", SingleFile),
                                    TZR_PROTO_VARIANT(2, "all_files", AllFiles)))
};

struct RawObject {
  std::string object_key{};

  TZR_PROTO_MESSAGE(RawObject, TZR_PROTO_FIELD(1, object_key))
};

// Where the object key lives depends on the format: RawObject and the archive's SingleFile carry
// one, AllFiles carries none.
struct S3Object {
  std::string dependency{};  // node whose result is uploaded
  std::variant<std::monostate, ZipObject, RawObject> format{};

  TZR_PROTO_MESSAGE(S3Object,
                    TZR_PROTO_FIELD(1, dependency),
                    TZR_PROTO_ONEOF(format,
                                    TZR_PROTO_VARIANT(2, "zip", ZipObject),
                                    TZR_PROTO_VARIANT(3, "raw", RawObject)))
};

struct S3SinkWorkerConfiguration {
  std::string endpoint{};
  std::string region{};
  std::vector<S3Object> objects{};
  S3Provider s3_provider = S3Provider::Aws;
  std::variant<std::monostate, UserCredentials, PredefinedCredentials> credentials{};
  std::optional<std::string> reserved_text{};

  // The tags skip 3, so a member's position in this list does not give its tag. The two credential
  // choices take tags 6 and 7 from the same number space as the plain fields, which is why
  // `reserved_text` continues at 8.
  TZR_PROTO_MESSAGE(S3SinkWorkerConfiguration,
                    TZR_PROTO_FIELD(1, endpoint),
                    TZR_PROTO_FIELD(2, region),
                    TZR_PROTO_FIELD(4, objects),
                    TZR_PROTO_FIELD(5, s3_provider),
                    TZR_PROTO_ONEOF(credentials,
                                    TZR_PROTO_VARIANT(6, "user", UserCredentials),
                                    TZR_PROTO_VARIANT(7, "predefined", PredefinedCredentials)),
                    TZR_PROTO_FIELD(8, reserved_text))
};

}  // namespace s3_sink

namespace dataset_sink {

// Not interchangeable with the S3 sink's SingleFile: here tag 1 is the path inside the archive,
// there it is the object key. The optional name keeps "not given" apart from an empty name.
struct SingleFile {
  std::string path{};  // a file of the archive
  std::optional<std::string> output_name{};

  TZR_PROTO_MESSAGE(SingleFile, TZR_PROTO_FIELD(1, path), TZR_PROTO_FIELD(2, output_name))
};

// Protobuf does not allow a repeated field directly inside a oneof, so the list needs this wrapper
// to be a choice of ZipInput. An empty list is still a set choice and differs from AllFiles.
struct FileSelection {
  std::vector<SingleFile> files{};

  TZR_PROTO_MESSAGE(FileSelection, TZR_PROTO_FIELD(1, files))
};

struct AllFiles {
  TZR_PROTO_MESSAGE(AllFiles)
};

// Here "all" is tag 1 and the selection tag 2, the reverse of the S3 sink's ZipObject, so neither
// list can be copied over the other.
struct ZipInput {
  std::variant<std::monostate, AllFiles, FileSelection> selection{};

  TZR_PROTO_MESSAGE(ZipInput,
                    TZR_PROTO_ONEOF(selection,
                                    TZR_PROTO_VARIANT(1, "all", AllFiles),
                                    TZR_PROTO_VARIANT(2, "files", FileSelection)))
};

struct RawFile {
  TZR_PROTO_MESSAGE(RawFile)
};

struct SinkInput {
  std::string dependency{};
  std::string dataset_name{};
  std::variant<std::monostate, RawFile, ZipInput> file{};

  TZR_PROTO_MESSAGE(SinkInput,
                    TZR_PROTO_FIELD(1, dependency),
                    TZR_PROTO_FIELD(2, dataset_name),
                    TZR_PROTO_ONEOF(file,
                                    TZR_PROTO_VARIANT(3, "raw", RawFile),
                                    TZR_PROTO_VARIANT(4, "zip", ZipInput)))
};

// The key dependency and the hex flag sit beside the list, not in SinkInput, so one key setting
// covers all inputs of a configuration.
struct DatasetSinkWorkerConfiguration {
  std::vector<SinkInput> inputs{};
  std::string encryption_key_dependency{};
  std::optional<std::string> dataset_import_id{};
  bool is_key_hex_encoded = false;

  TZR_PROTO_MESSAGE(DatasetSinkWorkerConfiguration,
                    TZR_PROTO_FIELD(1, inputs),
                    TZR_PROTO_FIELD(2, encryption_key_dependency),
                    TZR_PROTO_FIELD(3, dataset_import_id),
                    TZR_PROTO_FIELD(4, is_key_hex_encoded))
};

}  // namespace dataset_sink

namespace data_source_s3 {

using workers::S3Provider;

struct S3Source {
  std::string bucket{};
  std::string region{};  // empty for Google Cloud Storage
  std::string object_key{};

  TZR_PROTO_MESSAGE(S3Source,
                    TZR_PROTO_FIELD(1, bucket),
                    TZR_PROTO_FIELD(2, region),
                    TZR_PROTO_FIELD(3, object_key))
};

// The provider stands outside S3Source. For Google Cloud Storage the region stays empty and
// `s3_provider` is Gcs, which goes out as bytes 18 01 (tag 3 as a varint, value 1).
struct DataSourceS3WorkerConfiguration {
  std::optional<S3Source> source{};
  std::string credentials_dependency{};
  S3Provider s3_provider = S3Provider::Aws;

  TZR_PROTO_MESSAGE(DataSourceS3WorkerConfiguration,
                    TZR_PROTO_FIELD(1, source),
                    TZR_PROTO_FIELD(2, credentials_dependency),
                    TZR_PROTO_FIELD(3, s3_provider))
};

}  // namespace data_source_s3

namespace azure_blob_storage {

// The import role has no parameters: choosing it adds only the key of tag 2 and a zero length to
// the configuration.
struct AzureImport {
  TZR_PROTO_MESSAGE(AzureImport)
};

struct AzureRaw {
  TZR_PROTO_MESSAGE(AzureRaw)
};

struct AzureZipSingleFile {
  std::string path_in_zip{};

  TZR_PROTO_MESSAGE(AzureZipSingleFile, TZR_PROTO_FIELD(1, path_in_zip))
};

// With a single alternative, the variant still separates an unset entry from a set one whose path
// is empty. Unlike the S3 sink's ZipObject, it has no choice for the whole archive.
struct AzureZipObject {
  std::variant<std::monostate, AzureZipSingleFile> entry{};

  TZR_PROTO_MESSAGE(AzureZipObject,
                    TZR_PROTO_ONEOF(entry, TZR_PROTO_VARIANT(1, "single_file", AzureZipSingleFile)))
};

// Raw is tag 3 and zip tag 4 here, while S3Object has zip at 2 and raw at 3.
struct AzureExportObject {
  std::string dependency{};
  std::string object_name{};  // always empty in what the system writes
  std::variant<std::monostate, AzureRaw, AzureZipObject> format{};

  TZR_PROTO_MESSAGE(AzureExportObject,
                    TZR_PROTO_FIELD(1, dependency),
                    TZR_PROTO_FIELD(2, object_name),
                    TZR_PROTO_ONEOF(format,
                                    TZR_PROTO_VARIANT(3, "raw", AzureRaw),
                                    TZR_PROTO_VARIANT(4, "zip", AzureZipObject)))
};

// Holds at most one object, where the S3 sink takes a list, so each further export needs a
// configuration of its own.
struct AzureExport {
  std::variant<std::monostate, AzureExportObject> target{};

  TZR_PROTO_MESSAGE(AzureExport,
                    TZR_PROTO_ONEOF(target, TZR_PROTO_VARIANT(1, "object", AzureExportObject)))
};

struct AzureBlobStorageWorkerConfiguration {
  std::string credentials_dependency{};
  std::variant<std::monostate, AzureImport, AzureExport> role{};

  TZR_PROTO_MESSAGE(AzureBlobStorageWorkerConfiguration,
                    TZR_PROTO_FIELD(1, credentials_dependency),
                    TZR_PROTO_ONEOF(role,
                                    TZR_PROTO_VARIANT(2, "import", AzureImport),
                                    TZR_PROTO_VARIANT(3, "export", AzureExport)))
};

}  // namespace azure_blob_storage

// Framed encodings (varint of the size, then the message), allocated once.
Bytes encode_s3_sink_worker_configuration(const s3_sink::S3SinkWorkerConfiguration& configuration);
Bytes encode_dataset_sink_worker_configuration(
    const dataset_sink::DatasetSinkWorkerConfiguration& configuration);
Bytes encode_data_source_s3_worker_configuration(
    const data_source_s3::DataSourceS3WorkerConfiguration& configuration);
Bytes encode_azure_blob_storage_worker_configuration(
    const azure_blob_storage::AzureBlobStorageWorkerConfiguration& configuration);

}  // namespace tzr::proto::workers
