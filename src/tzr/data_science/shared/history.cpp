#include <openssl/evp.h>

#include <stdexcept>

#include "tzr/data_science/shared/history.hpp"
#include "tzr/proto/codec.hpp"

namespace tzr::data_science::shared {
namespace {

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(context_);
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  ~Sha256() { EVP_MD_CTX_free(context_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) {
      throw std::runtime_error("SHA-256 update failed");
    }
  }
  HistoryPin finish() {
    HistoryPin out{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, out.data(), &size) != 1 || size != out.size()) {
      throw std::runtime_error("SHA-256 final failed");
    }
    return out;
  }

 private:
  EVP_MD_CTX* context_;
};

}  // namespace

HistoryPin sha256(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const HistoryPin> commit_digests) {
  Sha256 digest;
  digest.update(room_id);
  for (const auto& commit : commit_digests) digest.update(commit);
  return digest.finish();
}

HistoryPin commit_digest(const proto::Bytes& framed) {
  // The bytes after the varint of the size.
  std::size_t prefix = 0;
  while (framed.at(prefix) & 0x80) ++prefix;
  return sha256(std::span(framed).subspan(prefix + 1));
}

HistoryPin commit_digest(const proto::data_room::ConfigurationCommit& commit) {
  return sha256(proto::encode_message(commit));
}

}  // namespace tzr::data_science::shared
