"""The package's error: a safe text that room users may see, and an unsafe
text with details for the enclave's own log."""

from quillmoor_util.error import SafeError


class MediaDcrError(SafeError):
    def __init__(self, safe_message, unsafe_message=None):
        super().__init__(unsafe_message if unsafe_message is not None else safe_message)
        self.safe_message = safe_message
        self.unsafe_message = unsafe_message if unsafe_message is not None else safe_message

    @classmethod
    def from_safe(cls, message):
        """An error whose two texts are the same."""
        return cls(message, message)

    def safe_str(self):
        return self.safe_message

    def __str__(self):
        return self.unsafe_message
