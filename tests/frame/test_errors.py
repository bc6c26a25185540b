"""Failures reach Python in their specified shapes."""

import pytest

import _tzr_py

NOT_YET_BUILT = [
]


@pytest.mark.parametrize("name,args", NOT_YET_BUILT)
def test_functions_of_later_stages_name_themselves(name, args):
    with pytest.raises(NotImplementedError) as info:
        getattr(_tzr_py, name)(*args)
    assert name in str(info.value)


def test_os_error_shape():
    with pytest.raises(OSError) as info:
        _tzr_py.compile_data_science_data_room("{}")
    assert type(info.value) is OSError
    assert info.value.args == ('Failed to decode input: Error("expected value", line: 1, column: 2)',)
    assert info.value.errno is None and info.value.strerror is None
