// Arbitrary text into the data science room and commit readers, and every
// room that reads into compile and verify; commits compile against the
// context of a small fixed room. Failures must be clean errors.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tzr/core/error.hpp"
#include "tzr/data_science/envelopes.hpp"
#include "tzr/json/error.hpp"

namespace {

namespace ds = tzr::data_science;

const ds::CommitCompileContext& base_context() {
  static const ds::CommitCompileContext context = [] {
    auto room = ds::parse_data_science_data_room_json(
        R"({"v1":{"interactive":{"initialConfiguration":{"id":"r","title":"","description":"",)"
        R"("participants":[{"user":"u","permissions":[{"dataOwner":{"nodeId":"a"}}]}],)"
        R"("nodes":[{"id":"a","name":"A","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}}],)"
        R"("enableDevelopment":false,"enclaveRootCertificatePem":"",)"
        R"("enclaveSpecifications":[{"id":"s","attestationProtoBase64":"AA==","workerProtocol":1}],)"
        R"("dcrSecretIdBase64":null},"commits":[],"enableAutomergeFeature":false}}})");
    return ds::compile(std::move(room)).commit_context;
  }();
  return context;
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
    ds::compile(std::move(commit), base_context());
  } catch (const tzr::json::Error&) {
  } catch (const tzr::CompileError&) {
  }
  return 0;
}
