"""Sequence arguments are read item by item: a length that a sequence reports
ahead of its items never decides how much memory a conversion takes.

A conversion that trusted the reported length aborted the whole interpreter,
so every case with a huge length runs in a child process of its own, under
an address-space limit that any reservation of the reported length breaks."""

import json
import subprocess
import sys
import textwrap

import pytest

import _tzr_py

# The child: defines the helpers the cases name, evaluates one case and prints
# what it returned or raised as JSON.
CHILD = textwrap.dedent("""
    import json, resource, sys
    limit = 1 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    import _tzr_py
    from _tzr_py import DataLabNode as N, get_data_lab_node_id, get_parameter_payloads, verify_data_room

    class Claims:
        '''A sequence that reports `length` items, serves `items` and then raises `error`
        (IndexError ends the sequence as usual).'''
        def __init__(self, items, error=IndexError, length=2**62):
            self.items, self.error, self.length = list(items), error, length
        def __len__(self):
            return self.length
        def __getitem__(self, index):
            if index < len(self.items):
                return self.items[index]
            raise self.error("no item " + str(index))

    ROOM = json.loads(sys.argv[2])
    OUT = _tzr_py.compile_data_science_data_room(json.dumps(ROOM))
    try:
        result = eval(sys.argv[1])
    except BaseException as error:
        print(json.dumps([type(error).__name__, str(error)]))
    else:
        print(json.dumps(["result", result]))
""")

ROOM = {"v1": {"interactive": {
    "initialConfiguration": {
        "id": "room-1", "title": "Clean room", "description": "A room for tests",
        "participants": [{"user": "a@example.com", "permissions": [{"manager": {}}]}],
        "nodes": [{"id": "r", "name": "R", "kind": {"leaf": {"isRequired": True, "kind": {"raw": {}}}}}],
        "enableDevelopment": False, "enclaveRootCertificatePem": "-----BEGIN CERTIFICATE-----\n",
        "enclaveSpecifications": [], "dcrSecretIdBase64": None,
    },
    "commits": [], "enableAutomergeFeature": False,
}}}

OUT_OF_RANGE = ["OverflowError", "out of range integral type conversion attempted"]
MANY = 5000  # more items than any conversion reserves ahead


@pytest.mark.parametrize("call,expected", [
    # byte sequences: the items are read up to the first one above 255
    ("verify_data_room(range(2**40), [], b'')", OUT_OF_RANGE),
    ("verify_data_room(range(2**62), [], b'')", OUT_OF_RANGE),
    ("verify_data_room(b'', [], range(2**40))", OUT_OF_RANGE),
    ("verify_data_room(b'', [range(2**62)], b'')", OUT_OF_RANGE),
    # lists of byte sequences and of texts: the first item is already refused
    ("verify_data_room(b'', range(2**62), b'')",
     ["TypeError", "argument 'low_level_commits': 'int' object cannot be converted to 'Sequence'"]),
    ("verify_data_room(b'', range(2**40), b'')",
     ["TypeError", "argument 'low_level_commits': 'int' object cannot be converted to 'Sequence'"]),
    ("get_data_lab_node_id(N.Users, range(2**62))",
     ["TypeError", "argument 'flags': 'int' object cannot be converted to 'PyString'"]),
    ("get_parameter_payloads('x', range(2**40))",
     ["TypeError", "argument 'audiences': 'int' object cannot be converted to 'PyString'"]),
    # a sequence whose items are fine for a while, then fail: a TypeError is the
    # argument's, any other error passes unchanged
    ("verify_data_room(Claims([1, 2, 3], ValueError), [], b'')", ["ValueError", "no item 3"]),
    ("verify_data_room(Claims([1, 2, 3], TypeError), [], b'')",
     ["TypeError", "argument 'low_level_data_room': no item 3"]),
    ("verify_data_room(Claims([1, 2, 300]), [], b'')", OUT_OF_RANGE),
    ("verify_data_room(b'', Claims([b'x', [1]], RuntimeError), b'')", ["RuntimeError", "no item 2"]),
    ("verify_data_room(b'', [b'', Claims([1], TypeError)], b'')",
     ["TypeError", "argument 'low_level_commits': no item 1"]),
    ("get_data_lab_node_id(N.Users, Claims(['a', 'b'], TypeError))",
     ["TypeError", "argument 'flags': no item 2"]),
    ("get_data_lab_node_id(N.Users, Claims(['a', 7]))",
     ["TypeError", "argument 'flags': 'int' object cannot be converted to 'PyString'"]),
    # a sequence that ends early is taken with the items it has
    ("get_data_lab_node_id(N.Users, Claims(['a', 'MDCR_DATA_NODE_NAMES']))", ["result", "matching"]),
    (f"get_data_lab_node_id(N.Segments, Claims(['a'] * {MANY} + ['MDCR_DATA_NODE_NAMES']))",
     ["result", "segments"]),
    (f"get_data_lab_node_id(N.Segments, Claims(['a'] * {MANY}, length={MANY}))",
     ["result", "dataset_segments"]),
    ("verify_data_room(Claims(OUT.data_room), Claims([]), Claims(OUT.high_level)) == OUT.high_level.decode()",
     ["result", True]),
    # the first commit decodes (as an empty one), the second is cut short
    ("verify_data_room(OUT.data_room, Claims([b'\\x00', Claims(b'\\x05\\x08')]), OUT.high_level)",
     ["OSError", "Failed to verify: failed to decode ConfigurationCommit: DecodeError { description: "
                 "\"buffer underflow\", stack: [] }"]),
])
def test_reported_lengths_reserve_nothing(call, expected):
    child = subprocess.run([sys.executable, "-c", CHILD, call, json.dumps(ROOM)],
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == expected


class Items:
    """A plain sequence that reports its true length."""

    def __init__(self, items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


@pytest.mark.parametrize("wrap", [bytes, bytearray, list, tuple, Items])
def test_every_sequence_kind_reaches_the_operation_intact(wrap):
    output = _tzr_py.compile_data_science_data_room(json.dumps(ROOM))
    high_level = output.high_level.decode()
    assert _tzr_py.verify_data_room(wrap(output.data_room), wrap([]), wrap(output.high_level)) == high_level
    # One changed byte is seen: the items arrive in order and complete.
    changed = bytearray(output.high_level)
    changed[changed.index(b"Clean room")] = ord("K")
    with pytest.raises(OSError, match=r"^Failed to verify: Expected: "):
        _tzr_py.verify_data_room(wrap(output.data_room), wrap([]), wrap(changed))


def test_long_text_lists_keep_every_item():
    flags = ["flag-%d" % i for i in range(MANY)]
    node = _tzr_py.DataLabNode.Users
    for container in (list, tuple, Items):
        assert _tzr_py.get_data_lab_node_id(node, container(flags)) == "dataset_users"
        assert _tzr_py.get_data_lab_node_id(node, container(flags + ["MDCR_DATA_NODE_NAMES"])) == "matching"
