"""Privacy noise for published counts.

Each count gets one Laplace variate (location 0, scale 10) added, is
clamped at 0 and rounded to the nearest integer (halves to even). When the
platform gives the run's result hash, the generator is seeded from it, so a
repeated query over the same data gets the same noise and averaging repeated
runs reveals nothing; without it the operating system's secure generator
draws the noise."""

import math
import os
import random
from typing import Iterable, List, Optional

import numpy as np

from .error import MediaDcrError

NOISE_LOCATION = 0.0
NOISE_SCALE = 10.0
RESULT_HASH_VARIABLE = "RESULT_HASH_HASH"


def generate_seed() -> Optional[int]:
    """The first four bytes of the result hash as an unsigned little-endian
    integer, or None when the platform set no hash."""
    text = os.environ.get(RESULT_HASH_VARIABLE)
    if text is None:
        return None
    try:
        raw = bytes.fromhex(text)
    except ValueError:
        raise MediaDcrError.from_safe("The result hash is not hexadecimal text") from None
    if len(raw) < 4:
        raise MediaDcrError.from_safe("The result hash is shorter than four bytes")
    return int.from_bytes(raw[:4], "little")


class _SecureLaplace:
    """Laplace variates from the operating system's generator (inverse CDF)."""

    def __init__(self, enabled: bool = True) -> None:
        self._random = random.SystemRandom()

    def laplace(self, loc: float, scale: float) -> float:
        while True:
            u = self._random.random() - 0.5
            if u != -0.5:
                break
        return loc - scale * math.copysign(1.0, u) * math.log1p(-2.0 * abs(u))


class Noise:
    """Draws the noise of one operation; `enabled` false passes values
    through unchanged."""

    def __init__(self, enabled=True):
        self.enabled = enabled
        seed = generate_seed() if enabled else None
        self._generator = np.random.RandomState(seed) if seed is not None else _SecureLaplace()

    def add(self, value: float) -> int:
        if not self.enabled:
            return int(value)
        noisy = float(value) + float(self._generator.laplace(NOISE_LOCATION, NOISE_SCALE))
        return int(round(max(noisy, 0.0)))

    def add_all(self, values: Iterable[float]) -> List[int]:
        return [self.add(v) for v in values]
