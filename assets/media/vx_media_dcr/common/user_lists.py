"""The user lists that rooms hand out ("users_<i>.csv", "audience_users.csv"):
one user id a line, each id exactly as the datasets hold it, then a line feed,
whichever engine writes the list. No quoting and no escaping: the platform
reads every line as one id.

An id that holds a line break cannot be one line, and writing it as it is
would hand out two ids that nobody has: such a list is refused, and nothing
is written in its place."""

import os
from typing import Iterable

from .error import MediaDcrError

# What the readers of a list take for the end of a line: a line feed, a
# carriage return, or both.
LINE_BREAKS = ("\n", "\r")


def line_break_in_list(name: str) -> MediaDcrError:
    return MediaDcrError.from_safe(
        f"A user id for the list '{name}' holds a line break, which a list of one id a line "
        "cannot hold")


def holds_line_break(user_id: str) -> bool:
    return any(mark in user_id for mark in LINE_BREAKS)


def write_user_ids(path: str, user_ids: Iterable[str]) -> int:
    """Writes the list at `path` and returns how many ids it holds. A list
    that cannot be written whole (an id with a line break, any other failure)
    leaves no file at `path`."""
    count = 0
    try:
        with open(path, "w", encoding="utf-8", newline="") as f:
            for user_id in user_ids:
                if holds_line_break(user_id):
                    raise line_break_in_list(os.path.basename(path))
                f.write(user_id + "\n")
                count += 1
    except BaseException:
        if os.path.exists(path):
            os.remove(path)
        raise
    return count
