"""Helpers of the tests that build or read driver messages: the
length-delimited framing, and filling ZelRequest and ZelResponse messages of
the test-only .proto set (the `pb` fixture's `zel`), so that expected bytes are
built with the standard protobuf runtime and not with the module's own codec."""

import pytest


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def framed(message):
    """The length-delimited encoding: the varint length, then the message."""
    body = message.SerializeToString(deterministic=True)
    return varint(len(body)) + body


def unframe(data):
    """The message bytes of a length-delimited encoding, and what follows them."""
    length, shift, pos = 0, 0, 0
    while True:
        byte = data[pos]
        pos += 1
        length |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    assert len(data) >= pos + length, "the length runs past the end of the data"
    return bytes(data[pos:pos + length]), bytes(data[pos + length:])


def set_room(field, data):
    """Fills a room field with the serialized room `data`. The runtime must
    write the room back to the same bytes, so that a message holding it carries
    exactly `data`."""
    field.SetInParent()
    field.CopyFrom(type(field).FromString(data))
    assert field.SerializeToString(deterministic=True) == data


def expected_request(zel, auth=None, **kind):
    """The framed ZelRequest with `auth` (an empty one when None) and the one
    kind given as `field=fill`: `fill` sets that kind's fields."""
    (field, fill), = kind.items()
    message = zel.ZelRequest()
    message.user_auth.SetInParent()
    if auth is not None:
        message.user_auth.CopyFrom(auth)
    fill(getattr(message, field))
    return framed(message)


def response(zel, tag, fill=None):
    """The framed ZelResponse of the kind at `tag`: the failure text `fill` for
    tag 1, else that kind, present, with `fill` setting its fields."""
    message = zel.ZelResponse()
    if tag == 1:
        message.failure = fill or ""
    else:
        field = getattr(message, message.DESCRIPTOR.fields_by_number[tag].name)
        field.SetInParent()
        if fill:
            fill(field)
    return framed(message)


def error_after(prefix, call, *args):
    """The message of the OSError that `call(*args)` raises, which must start
    with `prefix`, without that prefix."""
    with pytest.raises(OSError) as info:
        call(*args)
    message = str(info.value)
    assert message.startswith(prefix)
    return message[len(prefix):]
