"""The four classes and DataLabNode's behaviour."""

import pytest

import _tzr_py

N = _tzr_py.DataLabNode
CLASS_NAMES = [
    "PyCommitCompileContext",
    "DataScienceCommitCompileOutput",
    "DataScienceDataRoomCompileOutput",
    "DataLabNode",
]


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_class_shape(name):
    cls = getattr(_tzr_py, name)
    assert cls.__name__ == name
    assert cls.__bases__ == (object,)
    assert cls.__doc__ is None
    with pytest.raises(TypeError) as info:
        cls()
    assert str(info.value) == "No constructor defined for " + name
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert "__dict__" not in dir(cls)
    assert "__weakref__" not in dir(cls)


@pytest.mark.parametrize("name", ["PyCommitCompileContext", "DataScienceCommitCompileOutput",
                                  "DataScienceDataRoomCompileOutput"])
def test_output_classes_attributes(name):
    cls = getattr(_tzr_py, name)
    expected = {
        "PyCommitCompileContext": [],
        "DataScienceCommitCompileOutput": ["commit", "high_level", "commit_context"],
        "DataScienceDataRoomCompileOutput": ["data_room", "commits", "high_level", "commit_context"],
    }[name]
    attributes = [a for a, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]
    assert attributes == expected


MEMBERS = [("Users", 1), ("Segments", 2), ("Demographics", 3), ("Embeddings", 4), ("Statistics", 5)]


@pytest.mark.parametrize("name,value", MEMBERS)
def test_data_lab_node_members(name, value):
    member = getattr(N, name)
    assert member is getattr(N, name)
    assert type(member) is N
    assert repr(member) == str(member) == "DataLabNode." + name
    assert int(member) == value
    assert member == value and not (member != value)
    assert member == member
    with pytest.raises(TypeError):
        hash(member)
    with pytest.raises(AttributeError):
        member.value = 3
    with pytest.raises(AttributeError):
        member.anything = 3


def test_data_lab_node_comparisons():
    users = N.Users
    assert users == 1 and users == True  # noqa: E712 - bool is an int
    assert users != 2
    assert users != N.Segments and not (users == N.Segments)
    assert users != 1.0
    assert users != "Users"
    assert users != 2**70  # too large for a 64-bit number: not equal, no error
    with pytest.raises(TypeError):
        users < N.Segments
    with pytest.raises(TypeError):
        users >= 1
    with pytest.raises(TypeError):
        {users}
    with pytest.raises(TypeError):
        [0, 1][users]
    for absent in ("name", "value", "__index__", "__iter__"):
        assert not hasattr(users, absent)


NODE_IDS = [
    (N.Users, "dataset_users", "matching"),
    (N.Segments, "dataset_segments", "segments"),
    (N.Demographics, "dataset_demographics", "demographics"),
    (N.Embeddings, "dataset_embeddings", "embeddings"),
    (N.Statistics, "publisher_data_statistics", "publisher_data_statistics"),
]


@pytest.mark.parametrize("node,legacy,media", NODE_IDS)
def test_get_data_lab_node_id(node, legacy, media):
    f = _tzr_py.get_data_lab_node_id
    assert f(node, []) == legacy
    assert f(node, ("OTHER", "MDCR_DATA_NODE_NAMES")) == media
    assert f(node, ["MDCR_DATA_NODE_NAMES", "MDCR_DATA_NODE_NAMES"]) == media
    for near_miss in (["mdcr_data_node_names"], [" MDCR_DATA_NODE_NAMES"], ["MDCR_DATA_NODE_NAMES "]):
        assert f(node, near_miss) == legacy
