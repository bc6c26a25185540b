#pragma once

#include "tzr/bindings/entry.hpp"

namespace tzr::bindings {

PyObject* get_data_lab_node_id(const Signature& sig, DataLabNode node,
                               std::vector<std::string> flags);

}  // namespace tzr::bindings
