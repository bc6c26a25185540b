// Data labs written as they are built: for every compute version and every
// switch a create form has, the written bytes are the encoding of the room
// built as a value; a refused lab gives the same message either way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_lab/compiler/data_lab.hpp"
#include "tzr/data_lab/versions.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace {

namespace lab = tzr::data_lab::compiler;
namespace dr = tzr::proto::data_room;

// Choices for one create request, which created() turns into JSON and expect_same_room() then
// compiles both ways. The defaults give a lab with segments only, so a test sets just the members
// it is about. A switch that the chosen version has no key for is dropped without notice.
struct Form {
  bool segments = true;
  bool demographics = false;
  bool embeddings = false;
  bool force_spark = false;
  bool drop_rows = false;
  bool hashed = false;
  std::string publisher = "pub@x.com";
  std::string name = "Publisher lab";
  // The doubled backslash puts the two characters \n into the string, which JSON reads as an
  // escape for a line break. A real line break here would make the record invalid JSON.
  std::string pem = "-----BEGIN CERTIFICATE-----\\nroot\\n";
  int driver_protocol = 3;
};

// The leading comma means the result can only follow an earlier member: flag("hasSegments", true)
// gives ,"hasSegments":true.
std::string flag(const char* key, bool value) {
  return std::string(",\"") + key + "\":" + (value ? "true" : "false");
}

// The stored lab that creating `form` under compute version `version` gives.
lab::DataLab created(std::size_t version, const Form& form) {
  // Strings from the form are pasted in without escaping, so they must already be valid inside
  // JSON quotes. Only the hashing algorithm brings its own quotes, because its other value is a
  // bare null.
  std::string record = R"({"id":"lab-1","name":")" + form.name + R"(","publisherEmail":")" +
                       form.publisher + R"(","numEmbeddings":3,"matchingIdFormat":"EMAIL")" +
                       R"(,"matchingIdHashingAlgorithm":)" +
                       (form.hashed ? R"("SHA256_HEX")" : "null") +
                       R"(,"authenticationRootCertificatePem":")" + form.pem + "\"" +
                       R"(,"driverEnclaveSpecification":{"id":"driver","attestationProtoBase64":"AA==","workerProtocol":)" +
                       std::to_string(form.driver_protocol) + "}" +
                       R"(,"pythonEnclaveSpecification":{"id":"python","attestationProtoBase64":"AA==","workerProtocol":7})";
  // Keys are written only from the version that has them. For versions 0 and 1 the segments switch
  // changes nothing, so pairs of switch values there give the same record.
  if (version >= 2) record += flag("hasSegments", form.segments);
  record += flag("hasDemographics", form.demographics) + flag("hasEmbeddings", form.embeddings);
  if (version >= 4) record += flag("forceSparkValidation", form.force_spark);
  if (version >= 7) record += flag("dropInvalidRows", form.drop_rows);
  record += "}";
  const std::string text = "{\"v" + std::to_string(version) + "\":" + record + "}";
  return lab::new_data_lab(lab::read_create_data_lab_json(text));
}

// Copies the bytes out, since the caller passes a temporary and a view into it would dangle once
// the statement ends.
std::vector<std::uint8_t> bytes_of(const tzr::proto::EncodedBytes& encoded) {
  return {encoded.view().begin(), encoded.view().end()};
}

// A CompileError from either path counts as a failure, even if both paths would refuse the lab, so
// callers must pass labs that compile. `what` names the case in the output.
void expect_same_room(const lab::DataLab& stored, const std::string& what) {
  try {
    const auto written = bytes_of(lab::compile_data_lab_encoded(stored));
    const auto value = dr::encode_data_room(lab::compile_data_lab(stored));
    EXPECT_EQ(written, value) << what;
  } catch (const tzr::CompileError& e) {
    ADD_FAILURE() << what << ": " << e.message();
  }
}

}  // namespace

TEST(DataLabWritten, EveryVersionAndSwitchIsTheValueEncoded) {
  for (std::size_t version = 0; version < tzr::data_lab::kVersionCount; ++version) {
    // Six switches give 64 combinations, one bit each. Number 37 is 1 + 4 + 32: segments,
    // embeddings and hashed. A seventh switch needs a new bit and a limit of 128.
    for (int switches = 0; switches < 64; ++switches) {
      Form form;
      form.segments = (switches & 1) != 0;
      form.demographics = (switches & 2) != 0;
      form.embeddings = (switches & 4) != 0;
      form.force_spark = (switches & 8) != 0;
      form.drop_rows = (switches & 16) != 0;
      form.hashed = (switches & 32) != 0;
      expect_same_room(created(version, form),
                       "v" + std::to_string(version) + " switches " + std::to_string(switches));
    }
  }
}

// Empty strings are left out of the encoding, and a worker protocol of 0
// leaves the protocol message empty: the parts the writer sizes by hand.
TEST(DataLabWritten, EmptyFieldsAndProtocolZero) {
  Form empty;
  empty.publisher = "";
  empty.name = "";
  empty.pem = "";
  Form protocol_zero;
  protocol_zero.driver_protocol = 0;
  // These versions differ in the optional keys created() writes: 0 has none of the three, 3 has
  // only hasSegments, and 10 has them all.
  for (const std::size_t version : {std::size_t{0}, std::size_t{3}, std::size_t{10}}) {
    expect_same_room(created(version, empty), "empty strings, v" + std::to_string(version));
    expect_same_room(created(version, protocol_zero), "protocol 0, v" + std::to_string(version));
  }
}

TEST(DataLabWritten, RefusalsAreTheSame) {
  // Reads a stored lab directly instead of going through created(), so that the compute part can
  // be null or hold a bad specification. The outer v0 is the lab's version; the compute version is
  // inside `compute`.
  const auto with_compute = [](const std::string& compute) {
    return lab::read_data_lab_json(R"({"v0":{"features":[],"provides":{"optional":[],"required":[]},"compute":)" +
                                   compute + "}}");
  };
  // Only the two attestation strings vary. Each refused case spoils one and keeps AA==, valid
  // base64 for a single zero byte, in the other, so the message can come from just one place.
  const auto record = [](const std::string& driver, const std::string& python) {
    return R"({"v10":{"id":"l","name":"n","publisherEmail":"p@x","numEmbeddings":0,)"
           R"("matchingIdFormat":"STRING","matchingIdHashingAlgorithm":null,)"
           R"("authenticationRootCertificatePem":"pem",)"
           R"("driverEnclaveSpecification":{"id":"d","attestationProtoBase64":")" +
           driver + R"(","workerProtocol":3},)"
           R"("pythonEnclaveSpecification":{"id":"p","attestationProtoBase64":")" +
           python + R"(","workerProtocol":7}}})";
  };
  // The byte in the message is the character's ASCII code: 33 is '!' and 37 is '%', each at offset
  // 0 of its string.
  const std::vector<std::pair<lab::DataLab, std::string>> refused = {
      {with_compute("null"),
       "Encountered an unknown compute version that is not known to this version of the compiler"},
      {with_compute(record("!AAA", "AA==")),
       "Failed to decode attestation specification: Invalid byte 33, offset 0."},
      {with_compute(record("AA==", "%AAA")),
       "Failed to decode attestation specification: Invalid byte 37, offset 0."},
  };
  for (const auto& [stored, message] : refused) {
    for (const bool written : {true, false}) {
      try {
        if (written) {
          lab::compile_data_lab_encoded(stored);
        } else {
          lab::compile_data_lab(stored);
        }
        ADD_FAILURE() << message;
      } catch (const tzr::CompileError& e) {
        EXPECT_EQ(e.message(), message) << (written ? "written" : "value");
      }
    }
  }
  // A specification that does not decode as a message: same text either way.
  const lab::DataLab broken = with_compute(record("AA==", "BQ=="));
  // Slot 0 takes the writer's message and slot 1 the value path's. BQ== is valid base64 for the
  // single byte 5, so the refusal comes from decoding the message and not from the base64 step.
  std::string messages[2];
  for (const bool written : {true, false}) {
    try {
      if (written) {
        lab::compile_data_lab_encoded(broken);
      } else {
        lab::compile_data_lab(broken);
      }
      ADD_FAILURE() << "python specification BQ== compiled";
    } catch (const tzr::CompileError& e) {
      messages[written ? 0 : 1] = e.message();
    }
  }
  // Two empty strings would also be equal, so the prefix check below is needed to show that a
  // message was really caught.
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_TRUE(messages[0].starts_with("failed to decode Protobuf message: ")) << messages[0];
}
