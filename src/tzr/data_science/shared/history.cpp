#include "tzr/data_science/shared/history.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "tzr/proto/codec.hpp"

namespace tzr::data_science::shared {

namespace {

// The SHA-256 implementation, looked up once. Naming it by EVP_sha256() at
// each use makes OpenSSL look it up again, under a lock, every time: with
// the digest of a few hundred bytes that lookup costs more than the hashing.
const EVP_MD* sha256_method() {
  static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (method == nullptr) throw std::runtime_error("SHA-256 is not available");
  return method;
}

// A digest context of this thread to finish a copy of a stream or hash
// bytes at once, so that neither allocates a context of its own.
EVP_MD_CTX* scratch_context() {
  struct Owned {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Owned() { EVP_MD_CTX_free(context); }
  };
  thread_local const Owned owned;
  if (owned.context == nullptr) throw std::runtime_error("SHA-256 is not available");
  return owned.context;
}

}  // namespace

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex2(context_, sha256_method(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(context_); }

Sha256Stream::Sha256Stream(const Sha256Stream& other) : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_MD_CTX_copy_ex(context_, other.context_) != 1) {
    EVP_MD_CTX_free(context_);
    throw std::runtime_error("SHA-256 copy failed");
  }
}

Sha256Stream& Sha256Stream::operator=(const Sha256Stream& other) {
  if (this != &other) *this = Sha256Stream(other);
  return *this;
}

Sha256Stream::Sha256Stream(Sha256Stream&& other) noexcept : context_(other.context_) {
  other.context_ = nullptr;
}

Sha256Stream& Sha256Stream::operator=(Sha256Stream&& other) noexcept {
  std::swap(context_, other.context_);
  return *this;
}

void Sha256Stream::update(std::span<const std::uint8_t> bytes) {
  if (context_ == nullptr || EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

HistoryPin Sha256Stream::digest() const {
  // Finishing consumes a state: finish a copy, and this one goes on.
  EVP_MD_CTX* copy = scratch_context();
  HistoryPin out{};
  unsigned int size = 0;
  if (context_ == nullptr || EVP_MD_CTX_copy_ex(copy, context_) != 1 ||
      EVP_DigestFinal_ex(copy, out.data(), &size) != 1 || size != out.size()) {
    throw std::runtime_error("SHA-256 final failed");
  }
  return out;
}

HistoryPin sha256(std::span<const std::uint8_t> bytes) {
  EVP_MD_CTX* context = scratch_context();
  HistoryPin out{};
  unsigned int size = 0;
  if (EVP_DigestInit_ex2(context, sha256_method(), nullptr) != 1 ||
      EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context, out.data(), &size) != 1 || size != out.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

HistoryPin generate_history_pin(std::span<const std::uint8_t> room_id,
                                std::span<const HistoryPin> commit_digests) {
  Sha256Stream stream;
  stream.update(room_id);
  for (const auto& commit : commit_digests) stream.update(commit);
  return stream.digest();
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
