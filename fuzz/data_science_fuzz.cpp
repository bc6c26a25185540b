// Arbitrary text into the data science room and commit readers, and every
// room that reads into compile and verify; commits compile against the
// context of a small fixed room of their own version (and of one other
// version, which must be refused). Failures must be clean errors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"
#include "tzr/json/error.hpp"

namespace {

namespace ds = tzr::data_science;

// A room with a raw leaf "a" owned by "u", in a version whose configuration
// holds the given keys after the nine that every version has.
ds::CommitCompileContext context_of(std::string_view version, std::string_view more_keys) {
  const std::string document =
      R"({")" + std::string(version) +
      R"(":{"interactive":{"initialConfiguration":{"id":"r","title":"","description":"",)"
      R"("participants":[{"user":"u","permissions":[{"dataOwner":{"nodeId":"a"}}]}],)"
      R"("nodes":[{"id":"a","name":"A","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}}],)"
      R"("enableDevelopment":false,"enclaveRootCertificatePem":"",)"
      R"("enclaveSpecifications":[{"id":"s","attestationProtoBase64":"AA==","workerProtocol":1}],)"
      R"("dcrSecretIdBase64":null)" +
      std::string(more_keys) + R"(},"commits":[],"enableAutomergeFeature":false}}})";
  return ds::compile(ds::parse_data_science_data_room_json(document)).commit_context;
}

constexpr std::string_view kV9Keys =
    R"(,"enableServersideWasmValidation":false,"enableTestDatasets":false,)"
    R"("enablePostWorker":false,"enableSqliteWorker":true,"enableSafePythonWorkerStacktrace":false,)"
    R"("enableAllowEmptyFilesInValidation":false,"enableAirlock":true)";

const ds::CommitCompileContext& context_for(std::size_t version) {
  static const ds::CommitCompileContext v1 = context_of("v1", "");
  static const ds::CommitCompileContext v9 = context_of("v9", kV9Keys);
  static const ds::CommitCompileContext v13 = context_of("v13", kV9Keys);
  switch (version) {
    case 9:
      return v9;
    case 13:
      return v13;
    default:
      return v1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto room = ds::parse_data_science_data_room_json(text);
    auto output = ds::compile(std::move(room));
    ds::verify(output.data_room, output.commits, output.high_level);
  } catch (const tzr::json::Error&) {
  } catch (const tzr::CompileError&) {
  } catch (const tzr::VerificationError&) {
  }
  try {
    auto commit = ds::parse_data_science_commit_json(text);
    const std::size_t version = commit.value.index();
    auto copy = commit;
    auto output = ds::compile(std::move(commit), context_for(version));
    ds::verify(output.commit, output.high_level, context_for(version));
    // A context of another version is refused, never misread.
    ds::compile(std::move(copy), context_for(version == 13 ? 9 : 13));
  } catch (const tzr::json::Error&) {
  } catch (const tzr::CompileError&) {
  } catch (const tzr::VerificationError&) {
  }
  return 0;
}
