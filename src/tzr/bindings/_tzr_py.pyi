# Type information for the extension module _tzr_py, installed next to it.
# Every name the module exports, with the types its functions accept and
# return (docs/reference.md describes them). scripts/test.sh checks this file
# against the built module with mypy's stubtest: a function added to
# module.cpp, or a parameter renamed there, fails the test command until it
# is written here too.
#
# Argument kinds, as the bindings convert them:
# - text: str only (bytes, dict or a path are refused);
# - byte sequence: bytes, bytearray, or any other sequence of ints 0 to 255
#   (a str is refused, though typing cannot say so);
# - the request functions' user_auth_serialized and zel_response_serialized:
#   bytes only;
# - list of texts: any sequence of str but a single str.
# Failures of the input raise OSError with a fixed prefix per function;
# a wrong argument type raises TypeError (docs/errors.md).

from collections.abc import Sequence
from typing import ClassVar, final

_ByteSequence = bytes | bytearray | Sequence[int]

__all__ = [
    "PyCommitCompileContext",
    "DataScienceCommitCompileOutput",
    "DataScienceDataRoomCompileOutput",
    "DataLabNode",
    "compile_data_science_commit",
    "compile_data_science_data_room",
    "upgrade_data_science_data_room_to_latest",
    "verify_configuration_commit",
    "verify_data_room",
    "compile_data_lab_serialized",
    "get_data_lab_node_id",
    "create_data_lab_serialized",
    "get_data_lab_features_serialized",
    "is_data_lab_compatible_with_lookalike_media_dcr_serialized",
    "compile_lookalike_media_data_room_serialized",
    "create_lookalike_media_data_room_serialized",
    "get_lookalike_media_data_room_features_serialized",
    "update_data_lab_enclave_specifications_serialized",
    "get_lookalike_media_data_room_consumed_datasets_serialized",
    "get_lookalike_media_node_names_from_data_lab_data_type",
    "compile_lookalike_media_request_serialized",
    "decompile_lookalike_media_response_serialized",
    "compile_media_insights_dcr_serialized",
    "create_media_insights_dcr_serialized",
    "is_data_lab_compatible_with_media_insights_dcr_serialized",
    "get_media_insights_dcr_features_serialized",
    "compile_media_insights_request_serialized",
    "decompile_media_insights_response_serialized",
    "upgrade_media_insights_dcr_to_latest",
    "get_media_insights_data_room_requirements_serialized",
    "compile_ab_media_dcr_serialized",
    "create_ab_media_dcr_serialized",
    "is_data_lab_compatible_with_ab_media_dcr_serialized",
    "get_ab_media_dcr_features_serialized",
    "compile_ab_media_request_serialized",
    "decompile_ab_media_response_serialized",
    "upgrade_ab_media_dcr_to_latest",
    "get_ab_media_data_room_requirements_serialized",
    "get_parameter_payloads",
    "does_audience_depend_on_lookalike_audience",
    "get_audience_dependencies",
]

# --- Classes: made by the functions below, never by Python code -------------

@final
class PyCommitCompileContext:
    """The state a compiled room or commit hands to the next commit: opaque."""

@final
class DataScienceDataRoomCompileOutput:
    """What compile_data_science_data_room returns; every read is a new object."""

    @property
    def data_room(self) -> bytes: ...
    @property
    def commits(self) -> list[bytes]: ...
    @property
    def high_level(self) -> bytes: ...
    @property
    def commit_context(self) -> PyCommitCompileContext: ...

@final
class DataScienceCommitCompileOutput:
    """What compile_data_science_commit returns; every read is a new object."""

    @property
    def commit(self) -> bytes: ...
    @property
    def high_level(self) -> bytes: ...
    @property
    def commit_context(self) -> PyCommitCompileContext: ...

@final
class DataLabNode:
    """One node of a data lab; its five members are its only instances."""

    Users: ClassVar[DataLabNode]
    Segments: ClassVar[DataLabNode]
    Demographics: ClassVar[DataLabNode]
    Embeddings: ClassVar[DataLabNode]
    Statistics: ClassVar[DataLabNode]
    # A member equals itself and its number; members have no order and no hash.
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...

# --- Data science rooms ------------------------------------------------------

def compile_data_science_data_room(input: str) -> DataScienceDataRoomCompileOutput: ...
def compile_data_science_commit(
    input: str, context: PyCommitCompileContext
) -> DataScienceCommitCompileOutput: ...
def verify_data_room(
    low_level_data_room: _ByteSequence,
    low_level_commits: Sequence[_ByteSequence],
    high_level: _ByteSequence,
) -> str: ...
def verify_configuration_commit(
    low_level: _ByteSequence, high_level: _ByteSequence, context: PyCommitCompileContext
) -> str: ...
def upgrade_data_science_data_room_to_latest(input: str) -> str: ...

# --- Media insights rooms ----------------------------------------------------

def get_media_insights_dcr_features_serialized(input: str) -> list[str]: ...
def get_media_insights_data_room_requirements_serialized(input: str) -> str: ...
def upgrade_media_insights_dcr_to_latest(input: str) -> str: ...
def compile_media_insights_dcr_serialized(input: str) -> bytes: ...
def create_media_insights_dcr_serialized(input: str) -> str: ...
def compile_media_insights_request_serialized(input: str, user_auth_serialized: bytes) -> bytes: ...
def decompile_media_insights_response_serialized(
    input: str, zel_response_serialized: bytes
) -> str: ...

# --- Audience builder rooms and audiences ------------------------------------

def get_ab_media_dcr_features_serialized(input: str) -> list[str]: ...
def get_ab_media_data_room_requirements_serialized(input: str) -> str: ...
def upgrade_ab_media_dcr_to_latest(input: str) -> str: ...
def compile_ab_media_dcr_serialized(input: str) -> bytes: ...
def create_ab_media_dcr_serialized(input: str) -> str: ...
def compile_ab_media_request_serialized(input: str, user_auth_serialized: bytes) -> bytes: ...
def decompile_ab_media_response_serialized(input: str, zel_response_serialized: bytes) -> str: ...
def get_audience_dependencies(target_ref: str, audiences: Sequence[str]) -> list[str]: ...
def does_audience_depend_on_lookalike_audience(
    target_ref: str, audiences: Sequence[str]
) -> bool: ...
def get_parameter_payloads(target_ref: str, audiences: Sequence[str]) -> str: ...

# --- Lookalike media rooms ---------------------------------------------------

def create_lookalike_media_data_room_serialized(input: str) -> str: ...
def compile_lookalike_media_data_room_serialized(input: str) -> bytes: ...
def get_lookalike_media_data_room_features_serialized(input: str) -> list[str]: ...
def get_lookalike_media_data_room_consumed_datasets_serialized(lm_dcr_serialized: str) -> str: ...
def get_lookalike_media_node_names_from_data_lab_data_type(input: str) -> str: ...
def compile_lookalike_media_request_serialized(input: str, user_auth_serialized: bytes) -> bytes: ...
def decompile_lookalike_media_response_serialized(
    input: str, zel_response_serialized: bytes
) -> str: ...

# --- Data labs ---------------------------------------------------------------

def create_data_lab_serialized(input: str) -> str: ...
def compile_data_lab_serialized(input: str) -> bytes: ...
def get_data_lab_features_serialized(input: str) -> list[str]: ...
def update_data_lab_enclave_specifications_serialized(
    data_lab: str, driver_spec: str, python_spec: str, root_certificate_pem: str
) -> str: ...
def is_data_lab_compatible_with_media_insights_dcr_serialized(
    serialized_data_lab: str, serialized_mi_dcr: str
) -> bool: ...
def is_data_lab_compatible_with_ab_media_dcr_serialized(
    serialized_data_lab: str, serialized_ab_media_dcr: str
) -> bool: ...
def is_data_lab_compatible_with_lookalike_media_dcr_serialized(
    serialized_data_lab: str, serialized_lm_dcr: str
) -> bool: ...
def get_data_lab_node_id(input: DataLabNode, flags: Sequence[str]) -> str: ...
