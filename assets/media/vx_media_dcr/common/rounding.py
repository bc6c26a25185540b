"""Rounding of the sizes that audience builder rooms show: audience sizes to
a multiple of AUDIENCE_ROUNDING, segment sizes to a multiple of
SEGMENT_ROUNDING, ratios to ROUND_FLOATS_TO decimals."""

AUDIENCE_ROUNDING = 100
SEGMENT_ROUNDING = 10
ROUND_FLOATS_TO = 3


def round_to(value, factor):
    """The multiple of `factor` nearest to `value` (halves up), never negative."""
    value = max(int(value), 0)
    return (value + factor // 2) // factor * factor


def round_audience_size(value):
    return round_to(value, AUDIENCE_ROUNDING)
