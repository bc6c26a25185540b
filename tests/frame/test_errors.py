"""Failures reach Python in their specified shapes."""

import pytest

import _tzr_py


def test_os_error_shape():
    with pytest.raises(OSError) as info:
        _tzr_py.compile_data_science_data_room("{}")
    assert type(info.value) is OSError
    assert info.value.args == ('Failed to decode input: Error("expected value", line: 1, column: 2)',)
    assert info.value.errno is None and info.value.strerror is None
