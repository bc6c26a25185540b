"""A package that exists to be packed: the tests unpack it and import it."""

from .alpha import greet
from .sub import ANSWER

__version__ = "@PACKAGE_VERSION@"

__all__ = ["ANSWER", "greet"]
