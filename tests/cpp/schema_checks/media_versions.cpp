// Media version lists that must not compile, one per CASE_ macro, next to the
// list done right: a version that creates but does not compile must say so
// (NotCompiled), a compiled one must not be marked, and every entry but a
// NotServed one creates. Compiled without a CASE_ macro the file must build.
// CMakeLists.txt runs the compiler once per case (see expect_compile.cmake).

#include <string>
#include <vector>

#include "tzr/media/versions.hpp"

namespace checks {

namespace media = tzr::media;
using Room = tzr::proto::data_room::DataRoom;
using Features = std::vector<std::string>;

struct RecordV0 {
  std::string id;
};
struct RecordV1 {
  std::string id;
};
struct FormV1 {
  std::string id;
};

// Created, never compiled.
struct CreatesOnly {
  using Compute = RecordV1;
  using Create = FormV1;
  static media::CreatedRoom<Compute> create(Create form) { return {{}, {}, {form.id}}; }
};

// Created and compiled.
struct Served : CreatesOnly {
  static Room compile(const Compute&, const Features&, const media::ConsumerRequirements&) {
    return {};
  }
};

// Neither creates nor compiles, but is not marked NotServed.
struct Unmarked {
  using Compute = RecordV1;
};

#if defined(CASE_MEDIA_UNMARKED_UNCOMPILED)
using V1 = CreatesOnly;
#elif defined(CASE_MEDIA_MARKED_BUT_COMPILED)
using V1 = media::NotCompiled<Served>;
#elif defined(CASE_MEDIA_NEITHER_CREATED_NOR_MARKED)
using V1 = Unmarked;
#else
using V1 = media::NotCompiled<CreatesOnly>;
#endif

using Versions = media::VersionList<"checked", "compute version", media::NotServed<RecordV0>, V1>;
// Naming a member instantiates the list, and with it the check of its entries.
using Compute = Versions::Compute;
static_assert(std::variant_size_v<Compute> == 2);

}  // namespace checks
