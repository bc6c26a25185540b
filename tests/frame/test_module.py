"""The module frame: registration, signatures, argument matching and conversion."""

import importlib
import inspect
import sys

import pytest

import _tzr_py

CLASSES = [
    "PyCommitCompileContext",
    "DataScienceCommitCompileOutput",
    "DataScienceDataRoomCompileOutput",
    "DataLabNode",
]

# (name, parameters) in registration order.
FUNCTIONS = [
    ("compile_data_science_commit", ["input", "context"]),
    ("compile_data_science_data_room", ["input"]),
    ("upgrade_data_science_data_room_to_latest", ["input"]),
    ("verify_configuration_commit", ["low_level", "high_level", "context"]),
    ("verify_data_room", ["low_level_data_room", "low_level_commits", "high_level"]),
    ("compile_data_lab_serialized", ["input"]),
    ("get_data_lab_node_id", ["input", "flags"]),
    ("create_data_lab_serialized", ["input"]),
    ("get_data_lab_features_serialized", ["input"]),
    ("is_data_lab_compatible_with_lookalike_media_dcr_serialized",
     ["serialized_data_lab", "serialized_lm_dcr"]),
    ("compile_lookalike_media_data_room_serialized", ["input"]),
    ("create_lookalike_media_data_room_serialized", ["input"]),
    ("get_lookalike_media_data_room_features_serialized", ["input"]),
    ("update_data_lab_enclave_specifications_serialized",
     ["data_lab", "driver_spec", "python_spec", "root_certificate_pem"]),
    ("get_lookalike_media_data_room_consumed_datasets_serialized", ["lm_dcr_serialized"]),
    ("get_lookalike_media_node_names_from_data_lab_data_type", ["input"]),
    ("compile_lookalike_media_request_serialized", ["input", "user_auth_serialized"]),
    ("decompile_lookalike_media_response_serialized", ["input", "zel_response_serialized"]),
    ("compile_media_insights_dcr_serialized", ["input"]),
    ("create_media_insights_dcr_serialized", ["input"]),
    ("is_data_lab_compatible_with_media_insights_dcr_serialized",
     ["serialized_data_lab", "serialized_mi_dcr"]),
    ("get_media_insights_dcr_features_serialized", ["input"]),
    ("compile_media_insights_request_serialized", ["input", "user_auth_serialized"]),
    ("decompile_media_insights_response_serialized", ["input", "zel_response_serialized"]),
    ("upgrade_media_insights_dcr_to_latest", ["input"]),
    ("get_media_insights_data_room_requirements_serialized", ["input"]),
    ("compile_ab_media_dcr_serialized", ["input"]),
    ("create_ab_media_dcr_serialized", ["input"]),
    ("is_data_lab_compatible_with_ab_media_dcr_serialized",
     ["serialized_data_lab", "serialized_ab_media_dcr"]),
    ("get_ab_media_dcr_features_serialized", ["input"]),
    ("compile_ab_media_request_serialized", ["input", "user_auth_serialized"]),
    ("decompile_ab_media_response_serialized", ["input", "zel_response_serialized"]),
    ("upgrade_ab_media_dcr_to_latest", ["input"]),
    ("get_ab_media_data_room_requirements_serialized", ["input"]),
    ("get_parameter_payloads", ["target_ref", "audiences"]),
    ("does_audience_depend_on_lookalike_audience", ["target_ref", "audiences"]),
    ("get_audience_dependencies", ["target_ref", "audiences"]),
]


def test_module_contents_and_order():
    assert _tzr_py.__all__ == CLASSES + [name for name, _ in FUNCTIONS]
    assert _tzr_py.__doc__ == ""
    public = {n for n in vars(_tzr_py) if not n.startswith("__")}
    assert public == set(_tzr_py.__all__)


def test_second_import_gives_the_same_module():
    first = _tzr_py
    del sys.modules["_tzr_py"]
    try:
        again = importlib.import_module("_tzr_py")
    finally:
        sys.modules["_tzr_py"] = first
    assert again is first
    assert again.compile_data_science_data_room is first.compile_data_science_data_room
    assert len(again.__all__) == 41 == len(set(again.__all__))


@pytest.mark.parametrize("name,params", FUNCTIONS)
def test_signature_and_doc(name, params):
    function = getattr(_tzr_py, name)
    assert function.__doc__ is None
    assert function.__module__ == "_tzr_py"
    assert function.__text_signature__ == "(" + ", ".join(params) + ")"
    signature = inspect.signature(function)
    assert list(signature.parameters) == params
    assert all(
        p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD and p.default is inspect.Parameter.empty
        for p in signature.parameters.values()
    )


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda m: m.compile_data_science_data_room(),
         "compile_data_science_data_room() missing 1 required positional argument: 'input'"),
        (lambda m: m.get_parameter_payloads("a"),
         "get_parameter_payloads() missing 1 required positional argument: 'audiences'"),
        (lambda m: m.get_parameter_payloads(),
         "get_parameter_payloads() missing 2 required positional arguments: 'target_ref' and 'audiences'"),
        (lambda m: m.verify_data_room(b""),
         "verify_data_room() missing 2 required positional arguments: 'low_level_commits' and 'high_level'"),
        (lambda m: m.update_data_lab_enclave_specifications_serialized(),
         "update_data_lab_enclave_specifications_serialized() missing 4 required positional arguments: "
         "'data_lab', 'driver_spec', 'python_spec', and 'root_certificate_pem'"),
        (lambda m: m.get_parameter_payloads("a", [], 3),
         "get_parameter_payloads() takes 2 positional arguments but 3 were given"),
        (lambda m: m.compile_data_science_data_room("a", "b"),
         "compile_data_science_data_room() takes 1 positional arguments but 2 were given"),
        (lambda m: m.verify_data_room(data=b""),
         "verify_data_room() got an unexpected keyword argument 'data'"),
        (lambda m: m.verify_data_room(b"", [], b"", high_level=b""),
         "verify_data_room() got multiple values for argument 'high_level'"),
        # Too many positionals is judged before the keywords.
        (lambda m: m.compile_data_science_data_room("a", "b", nope=1),
         "compile_data_science_data_room() takes 1 positional arguments but 2 were given"),
        # An unknown keyword is judged before missing parameters.
        (lambda m: m.get_parameter_payloads(nope=1),
         "get_parameter_payloads() got an unexpected keyword argument 'nope'"),
    ],
)
def test_argument_matching_errors(call, message):
    with pytest.raises(TypeError) as info:
        call(_tzr_py)
    assert str(info.value) == message


class StrSub(str):
    pass


class BytesSub(bytes):
    pass


class Indexable:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


N = _tzr_py.DataLabNode


@pytest.mark.parametrize(
    "call,error,message",
    [
        # text
        (lambda m: m.compile_data_science_data_room(b"{}"), TypeError,
         "argument 'input': 'bytes' object cannot be converted to 'PyString'"),
        (lambda m: m.compile_data_science_data_room(None), TypeError,
         "argument 'input': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda m: m.get_parameter_payloads("x", 5), TypeError,
         "argument 'audiences': 'int' object cannot be converted to 'Sequence'"),
        # bytes: exactly bytes, no bytearray
        (lambda m: m.compile_ab_media_request_serialized("{}", bytearray(b"x")), TypeError,
         "argument 'user_auth_serialized': 'bytearray' object cannot be converted to 'PyBytes'"),
        (lambda m: m.decompile_media_insights_response_serialized("{}", [1]), TypeError,
         "argument 'zel_response_serialized': 'list' object cannot be converted to 'PyBytes'"),
        # byte sequence
        (lambda m: m.verify_data_room("abc", [], b""), TypeError,
         "argument 'low_level_data_room': Can't extract `str` to `Vec`"),
        (lambda m: m.verify_data_room(7, [], b""), TypeError,
         "argument 'low_level_data_room': 'int' object cannot be converted to 'Sequence'"),
        (lambda m: m.verify_data_room(["a"], [], b""), TypeError,
         "argument 'low_level_data_room': 'str' object cannot be interpreted as an integer"),
        (lambda m: m.verify_data_room([1.0], [], b""), TypeError,
         "argument 'low_level_data_room': 'float' object cannot be interpreted as an integer"),
        (lambda m: m.verify_data_room([256], [], b""), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda m: m.verify_data_room([-1], [], b""), OverflowError,
         "out of range integral type conversion attempted"),
        # list of byte sequences
        (lambda m: m.verify_data_room(b"", "ab", b""), TypeError,
         "argument 'low_level_commits': Can't extract `str` to `Vec`"),
        (lambda m: m.verify_data_room(b"", ["ab"], b""), TypeError,
         "argument 'low_level_commits': Can't extract `str` to `Vec`"),
        (lambda m: m.verify_data_room(b"", [5], b""), TypeError,
         "argument 'low_level_commits': 'int' object cannot be converted to 'Sequence'"),
        # the third argument is converted only after the first two succeed
        (lambda m: m.verify_data_room(b"", [], 5), TypeError,
         "argument 'high_level': 'int' object cannot be converted to 'Sequence'"),
        (lambda m: m.verify_data_room(5, [], 5), TypeError,
         "argument 'low_level_data_room': 'int' object cannot be converted to 'Sequence'"),
        # list of texts
        (lambda m: m.get_data_lab_node_id(N.Users, "MDCR_DATA_NODE_NAMES"), TypeError,
         "argument 'flags': Can't extract `str` to `Vec`"),
        (lambda m: m.get_data_lab_node_id(N.Users, ["a", b"b"]), TypeError,
         "argument 'flags': 'bytes' object cannot be converted to 'PyString'"),
        # classes
        (lambda m: m.compile_data_science_commit("{}", 5), TypeError,
         "argument 'context': 'int' object cannot be converted to 'PyCommitCompileContext'"),
        (lambda m: m.get_data_lab_node_id(1, []), TypeError,
         "argument 'input': 'int' object cannot be converted to 'DataLabNode'"),
        (lambda m: m.compile_data_science_data_room("\udc80"), UnicodeEncodeError, None),
    ],
)
def test_argument_conversion_errors(call, error, message):
    with pytest.raises(error) as info:
        call(_tzr_py)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize(
    "value",
    [b"\x01\x02", bytearray(b"\x01\x02"), [1, 2], (1, 2), memoryview(b"\x01\x02").tolist(),
     BytesSub(b"\x01\x02"), [True, Indexable(2)]],
)
def test_byte_sequences_are_accepted(value):
    # The conversion succeeds; the operation itself is reached (and refuses the bytes).
    with pytest.raises(OSError, match="^Failed to verify: failed to decode DataRoom"):
        _tzr_py.verify_data_room(value, [value, b""], value)


def test_text_accepts_str_subclasses_and_keywords():
    for call in (
        lambda: _tzr_py.compile_data_science_data_room(StrSub("{}")),
        lambda: _tzr_py.compile_data_science_data_room(input="{}"),
    ):
        with pytest.raises(OSError, match=r"^Failed to decode input: Error\("):
            call()


def test_keywords_in_any_order():
    assert _tzr_py.get_data_lab_node_id(flags=["MDCR_DATA_NODE_NAMES"], input=N.Embeddings) == "embeddings"


def test_sub_interpreters_are_refused():
    import subprocess
    import textwrap

    code = textwrap.dedent(
        '''
        import _tzr_py, _testcapi
        _testcapi.run_in_subinterp("""
        try:
            import _tzr_py
            print("imported")
        except ImportError as e:
            print("refused:", e)
        """)
        '''
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "refused: _tzr_py does not support sub-interpreters"
