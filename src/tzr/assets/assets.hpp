#pragma once
// The programs and packages that compiled rooms carry, embedded at build
// time from the sources under assets/ and copied into rooms unchanged.
//
// A key is checked while compiling: AssetKey can only be made from a constant
// that names an embedded asset, so a misspelt key stops the build where it is
// written instead of failing when that code first runs. The build lists the
// keys (the lines of assets/embedded.txt and the archives that tzr_pack_archive
// packs) in the generated header below; a key is its index in that list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "tzr/asset_keys.hpp"

namespace tzr::assets {

namespace detail {

// Never defined and not constexpr: reaching it while compiling a key makes the
// compiler stop, and its name is what the error message shows.
void unknown_asset_key_list_it_in_assets_embedded_txt_or_pack_it_with_tzr_pack_archive();

consteval std::size_t index_of(std::string_view key) {
  const auto& keys = generated::kKeys;
  const auto* it = std::lower_bound(keys.begin(), keys.end(), key);
  if (it == keys.end() || *it != key) {
    unknown_asset_key_list_it_in_assets_embedded_txt_or_pack_it_with_tzr_pack_archive();
  }
  return static_cast<std::size_t>(it - keys.begin());
}

// The bytes of each asset, indexed like generated::kKeys.
extern const std::array<std::string_view, generated::kKeys.size()> kData;

}  // namespace detail

class AssetKey {
 public:
  // Implicit, so that code names an asset as it always did; both take a
  // constant only: a string literal, or a constexpr string_view such as a
  // pipeline's named key.
  template <std::size_t N>
  consteval AssetKey(const char (&key)[N])  // NOLINT
      : index_(detail::index_of(std::string_view(key))) {}
  consteval AssetKey(std::string_view key)  // NOLINT
      : index_(detail::index_of(key)) {}

  constexpr std::size_t index() const noexcept { return index_; }
  constexpr std::string_view name() const noexcept { return generated::kKeys[index_]; }

  friend constexpr bool operator==(AssetKey, AssetKey) = default;

 private:
  std::size_t index_;
};

// A key or none. std::optional<AssetKey> cannot be initialised from a literal
// (its converting constructor passes the literal on as a run-time value, which
// a consteval constructor rejects), so a setting that may name no asset holds
// this instead; it reads like the optional it replaces.
class OptionalAssetKey {
 public:
  constexpr OptionalAssetKey(std::nullopt_t) noexcept {}            // NOLINT
  constexpr OptionalAssetKey(AssetKey key) noexcept : key_(key) {}  // NOLINT
  template <std::size_t N>
  consteval OptionalAssetKey(const char (&key)[N]) : key_(AssetKey(key)) {}  // NOLINT
  consteval OptionalAssetKey(std::string_view key) : key_(AssetKey(key)) {}  // NOLINT

  constexpr explicit operator bool() const noexcept { return key_.has_value(); }
  constexpr bool has_value() const noexcept { return key_.has_value(); }
  constexpr AssetKey operator*() const { return *key_; }

 private:
  std::optional<AssetKey> key_;
};

// The bytes of the asset named `key`.
inline std::string_view get(AssetKey key) noexcept { return detail::kData[key.index()]; }

}  // namespace tzr::assets
