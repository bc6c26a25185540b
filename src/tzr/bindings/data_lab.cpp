#include "tzr/bindings/data_lab.hpp"

namespace tzr::bindings {

PyObject* get_data_lab_node_id(const Signature&, DataLabNode node,
                               std::vector<std::string> flags) {
  // Labs created from compute v7 on name their dataset nodes by data kind.
  static constexpr const char* kLegacyIds[] = {"dataset_users", "dataset_segments",
                                               "dataset_demographics", "dataset_embeddings",
                                               "publisher_data_statistics"};
  static constexpr const char* kMediaIds[] = {"matching", "segments", "demographics",
                                              "embeddings", "publisher_data_statistics"};
  bool media_names = false;
  for (const auto& flag : flags) {
    if (flag == "MDCR_DATA_NODE_NAMES") {
      media_names = true;
      break;
    }
  }
  const auto index = static_cast<std::size_t>(node) - 1;
  return to_python(media_names ? kMediaIds[index] : kLegacyIds[index]);
}

}  // namespace tzr::bindings
