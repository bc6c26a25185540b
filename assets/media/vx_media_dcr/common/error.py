"""The package's error: a safe text that room users may see, and an unsafe
text with details for the enclave's own log."""

from typing import Optional

from quillmoor_util.error import SafeError


class MediaDcrError(SafeError):
    def __init__(self, safe_message: str, unsafe_message: Optional[str] = None) -> None:
        super().__init__(unsafe_message if unsafe_message is not None else safe_message)
        self.safe_message = safe_message
        self.unsafe_message = unsafe_message if unsafe_message is not None else safe_message

    @classmethod
    def from_safe(cls, message: str) -> "MediaDcrError":
        """An error whose two texts are the same."""
        return cls(message, message)

    def safe_str(self) -> str:
        return self.safe_message

    def __str__(self) -> str:
        return self.unsafe_message
