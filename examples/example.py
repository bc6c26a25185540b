"""A first call into the module: the node id of a data lab's users dataset."""

import _tzr_py

flags = ["MDCR_DATA_NODE_NAMES"]
print(_tzr_py.get_data_lab_node_id(_tzr_py.DataLabNode.Users, []))
print(_tzr_py.get_data_lab_node_id(_tzr_py.DataLabNode.Users, flags))
