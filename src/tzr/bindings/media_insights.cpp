#include "tzr/bindings/media_insights.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "tzr/media/room_output.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::bindings {
namespace {

namespace mi = media_insights::data_room;

constexpr Prefix<failure::Compile> creating{"Failed to create Media Insights DCR: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile Media Insights DCR: "};
constexpr Prefix<failure::Compile> getting_features{"Failed to get features for MIDCR: "};
constexpr Prefix<failure::Compile> getting_requirements{"Failed to get requirements for MIDCR: "};
constexpr Prefix<failure::Compile> upgrading{"Failed to upgrade Media Insights DCR: "};
constexpr Prefix<failure::JsonWrite> encoding{"Failed to encode Media Insights DCR: "};

}  // namespace

PyObject* create_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  return to_python(creating([&] { return mi::create_serialized(input); }));
}

namespace {

// A bytes object a room is written into as it is built, grown while it is
// written and cut to the room's length at the end: the room is handed to
// Python without a copy.
class BytesMemory final : public proto::data_room::DataRoomWriter::Memory {
 public:
  BytesMemory() = default;
  BytesMemory(const BytesMemory&) = delete;
  BytesMemory& operator=(const BytesMemory&) = delete;
  ~BytesMemory() { Py_XDECREF(bytes_); }

  std::uint8_t* grow(std::size_t size) override {
    if (bytes_ == nullptr) {
      bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    } else if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size)) != 0) {
      bytes_ = nullptr;  // released by the failed resize
    }
    if (bytes_ == nullptr) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
    return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes_));
  }

  // The bytes object cut to `size`, or nullptr with a Python error set.
  PyObject* take(std::size_t size) {
    if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size)) != 0) return nullptr;
    return std::exchange(bytes_, nullptr);
  }

 private:
  PyObject* bytes_ = nullptr;
};

// The length of the last room this thread wrote: the next one's bytes object
// starts at that size, so that it is rarely grown or cut by much.
thread_local std::size_t last_room_size = std::size_t{1} << 17;

}  // namespace

PyObject* compile_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  // Rooms of the versions that write as they build are written into a bytes
  // object; the others arrive encoded and are copied.
  BytesMemory memory;
  media::RoomOutput output{.memory = &memory, .expected_size = last_room_size};
  const proto::EncodedBytes room = [&] {
    const media::RoomOutput::Scope scope(output);
    return compiling([&] { return mi::compile_document_encoded(input); });
  }();
  if (output.written) {
    last_room_size = output.size;
    return memory.take(output.size);
  }
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(room.data()),
                                   static_cast<Py_ssize_t>(room.size()));
}

PyObject* get_media_insights_dcr_features_serialized(const Signature&, std::string_view input) {
  return to_python(getting_features([&] { return mi::get_features_serialized(input); }));
}

PyObject* get_media_insights_data_room_requirements_serialized(const Signature&,
                                                               std::string_view input) {
  return to_python(getting_requirements([&] { return mi::get_requirements_serialized(input); }));
}

PyObject* upgrade_media_insights_dcr_to_latest(const Signature&, std::string_view input) {
  auto dcr = decoding_input([&] { return mi::read_media_insights_dcr(input); });
  dcr = upgrading([&] { return mi::convert_any_to_latest(std::move(dcr)); });
  return to_python(encoding([&] { return mi::write_media_insights_dcr(dcr); }));
}

}  // namespace tzr::bindings
