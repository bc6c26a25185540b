// Embedded assets: every key the build lists resolves, through its index, to
// the bytes of the file the manifest names; keys written in code are checked
// while compiling (misspelt ones in compile_fail/, driven by ctest).

#include "tzr/assets/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

using tzr::assets::AssetKey;
using tzr::assets::OptionalAssetKey;

constexpr char kFixturePackage[] = "tests/fixture_package.tar.gz";
// Script packages that rooms ship, packed by the build like the fixture.
constexpr std::array<const char*, 12> kShippedPackages = {
    "media/vx_media_dcr.tar.gz", "media/vx_media_dcr_audience_builder.tar.gz",
    "media/vx_media_dcr_lookalike_v1.tar.gz", "media/vx_media_dcr_lookalike_v3.tar.gz",
    "data_lab/vx_media_dcr.tar.gz", "media/vx_media_dcr_media_insights_v0_to_v2.tar.gz",
    "media/vx_media_dcr_media_insights_v3.tar.gz",
    "media/vx_media_dcr_lookalike_v2.tar.gz", "media/vx_media_dcr-0.1.0.tar.gz",
    "media/vx_media_dcr-0.2.0.tar.gz", "media/vx_media_dcr-0.3.0.tar.gz",
    "media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz"};

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Key -> file, read from the manifest the way the build reads it, and the
// archives the build packs for the tests.
std::map<std::string, std::filesystem::path> listed_assets() {
  const std::filesystem::path manifest(TZR_ASSET_MANIFEST);
  const std::string generated_prefix = "@generated/";
  std::map<std::string, std::filesystem::path> out;
  std::istringstream lines(file_bytes(manifest));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string key, path;
    if (!(fields >> key >> path) || key.front() == '#') continue;
    out[key] =
        path.starts_with(generated_prefix)
            ? std::filesystem::path(TZR_GENERATED_ASSETS_DIR) / path.substr(generated_prefix.size())
            : manifest.parent_path() / path;
  }
  out[kFixturePackage] =
      std::filesystem::path(TZR_GENERATED_ASSETS_DIR) / "packed" / kFixturePackage;
  for (const char* key : kShippedPackages) {
    out[key] = std::filesystem::path(TZR_GENERATED_ASSETS_DIR) / "packed" / key;
  }
  return out;
}

// Calls f(key, position) for every listed key, each made the way code makes
// one: from a constant.
template <typename F>
void for_each_key(F f) {
  constexpr auto& keys = tzr::assets::generated::kKeys;
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f(AssetKey(keys[I]), I), ...); }
  (std::make_index_sequence<keys.size()>{});
}

TEST(Assets, EveryListedKeyResolvesToItsFile) {
  const auto listed = listed_assets();
  std::map<std::string, std::filesystem::path> seen;
  for_each_key([&](AssetKey key, std::size_t position) {
    SCOPED_TRACE(std::string(key.name()));
    EXPECT_EQ(key.index(), position);
    const auto it = listed.find(std::string(key.name()));
    ASSERT_NE(it, listed.end()) << "the build lists a key that no manifest line gives";
    EXPECT_EQ(tzr::assets::get(key), file_bytes(it->second));
    seen.insert(*it);
  });
  EXPECT_EQ(seen, listed);  // and none of the listed ones is missing
}

TEST(Assets, KeysAreInByteOrderWithoutRepeats) {
  const auto& keys = tzr::assets::generated::kKeys;
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(),
                                 [](auto a, auto b) { return !(a < b); }) == keys.end());
}

TEST(Assets, EveryWayOfNamingAKeyGivesTheSameAsset) {
  constexpr std::string_view kNamed = "validation/v0/run_validation.py";
  constexpr AssetKey from_literal = "validation/v0/run_validation.py";
  static_assert(from_literal == AssetKey(kNamed));
  static_assert(from_literal.name() == kNamed);
  static_assert(AssetKey("matching/match.py") != AssetKey("matching/match_filter.py"));
  EXPECT_EQ(tzr::assets::get(kNamed), tzr::assets::get(from_literal));

  constexpr OptionalAssetKey none = std::nullopt;
  constexpr OptionalAssetKey some = "validator/validate.wasm";
  static_assert(!none && !none.has_value());
  static_assert(some && *some == AssetKey("validator/validate.wasm"));
  EXPECT_EQ(tzr::assets::get(*some).substr(0, 4), std::string_view("\0asm", 4));
}

TEST(Assets, PackedArchiveIsEmbeddedAsTheBuildPackedIt) {
  const std::string_view archive = tzr::assets::get(kFixturePackage);
  EXPECT_EQ(archive, file_bytes(std::filesystem::path(TZR_GENERATED_ASSETS_DIR) / "packed" /
                                kFixturePackage));
  // A gzip member with no file name, modification time 0, level 9, OS "unknown".
  const std::array<std::uint8_t, 10> header = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff};
  ASSERT_GT(archive.size(), header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(archive[i]), header[i]) << "header byte " << i;
  }
}

}  // namespace
