/*
 * Turns a list of file names into the zip form of a sink input, where an empty list gives an empty
 * selection and not the all-files one.
 */
#include "tzr/data_science/shared/builders/dataset_sink.hpp"

namespace tzr::data_science::shared::builders {

SinkFile zip_files_sink_file(const std::vector<std::string>& names) {
  namespace sink = proto::workers::dataset_sink;
  sink::FileSelection selection;
  selection.files.reserve(names.size());
  for (const auto& name : names) {
    selection.files.push_back(sink::SingleFile{.path = name, .output_name = std::nullopt});
  }
  return sink::ZipInput{.selection = std::move(selection)};
}

}  // namespace tzr::data_science::shared::builders
