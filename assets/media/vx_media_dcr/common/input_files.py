"""Reading the files that participants provide, refusing any whose shape is
not the one expected: header-less CSV files of a fixed number of columns,
each either text or a number, in UTF-8; JSON documents.

Every ingestion checks its file here before it writes anything, so a
malformed file gives a safe error and no output rather than numbers computed
from misread rows. The errors name the dataset, the row and the problem,
never a value of the file: in debug mode every role reads them."""

import codecs
import csv
import json
import math
from typing import Any, BinaryIO, Generator, List, Optional, Sequence

from .error import MediaDcrError

TEXT = "text"
NUMBER = "number"


def _refused(dataset: str, row: int, problem: str) -> MediaDcrError:
    return MediaDcrError.from_safe(f"Row {row} of the {dataset} file {problem}")


class _Lines:
    """The file's lines decoded as UTF-8, one at a time, remembering where a
    line that does not decode lies: the CSV reader sees text only."""

    def __init__(self, binary: BinaryIO, dataset: str):
        self._binary = binary
        self._dataset = dataset
        self._decoder = codecs.getincrementaldecoder("utf-8")("strict")
        self.rows_done = 0

    def __iter__(self):
        return self

    def __next__(self) -> str:
        line = self._binary.readline()
        if not line:
            raise StopIteration
        try:
            text = self._decoder.decode(line)
        except UnicodeDecodeError:
            raise _refused(self._dataset, self.rows_done + 1, "is not UTF-8 text") from None
        return text


# The longest value a CSV file may hold: Python's CSV reader stops at this
# many characters by default. The package holds to it whatever the reader's
# process-wide setting is: no value of ours (an id, a segment, a number) comes
# near it, and without a limit one runaway quote would turn the rest of the
# file into a single value held in memory.
MAX_VALUE_LENGTH = 131072


def _parsed(lines: "_Lines", dataset: str) -> Generator[List[str], None, None]:
    """The CSV reader's rows; a row the reader gives up on (a value over its
    limit, a carriage return inside an unquoted value) or with a value over
    MAX_VALUE_LENGTH is refused with the row's number, rather than left to
    end the script with the reader's own exception."""
    too_long = f"holds a value longer than {MAX_VALUE_LENGTH} characters"
    reader = csv.reader(lines)
    while True:
        try:
            row = next(reader)
        except StopIteration:
            return
        except csv.Error as error:
            number = lines.rows_done + 1
            if str(error).startswith("field larger than field limit"):
                raise _refused(dataset, number, too_long) from None
            raise _refused(dataset, number, "is not well-formed CSV") from None
        if row and max(map(len, row)) > MAX_VALUE_LENGTH:
            raise _refused(dataset, lines.rows_done + 1, too_long)
        yield row


def csv_rows(path: str, dataset: str, kinds: Optional[Sequence[str]] = None,
             min_width: int = 1) -> Generator[List[str], None, None]:
    """The non-empty rows of a header-less CSV file, each checked: every row
    has as many values as `kinds` names (or, without `kinds`, as the first
    row has, at least `min_width`), and a value of a NUMBER column is a
    finite number. Rows are numbered from 1, empty lines not counted."""
    with open(path, "rb") as binary:
        lines = _Lines(binary, dataset)
        width = len(kinds) if kinds is not None else None
        numbers: List[int] = [i for i, k in enumerate(kinds or []) if k == NUMBER]
        for row in _parsed(lines, dataset):
            if not row:
                continue
            number = lines.rows_done + 1
            if width is None:
                if len(row) < min_width:
                    raise _refused(dataset, number,
                                   f"has {len(row)} values, expected at least {min_width}")
                width = len(row)
            if len(row) != width:
                raise _refused(dataset, number, f"has {len(row)} values, expected {width}")
            for index in numbers:
                if not _is_number(row[index]):
                    raise _refused(dataset, number,
                                   f"holds a value that is not a number in column {index + 1}")
            lines.rows_done = number
            yield row


def _is_number(text: str) -> bool:
    # Strict: Python's float() also takes spaces around the digits and
    # underscores between them, which no other reader of the file does.
    if not text or text != text.strip() or "_" in text:
        return False
    try:
        return math.isfinite(float(text))
    except ValueError:
        return False


def check_csv(path: str, dataset: str, kinds: Sequence[str]) -> int:
    """Reads the whole file as `csv_rows` does; the number of rows."""
    count = 0
    for _ in csv_rows(path, dataset, kinds):
        count += 1
    return count


def read_json(path: str, name: str) -> Any:
    """A JSON document a participant provided, or a safe error naming the
    file and the line where it stops being JSON."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except UnicodeDecodeError:
        raise MediaDcrError.from_safe(f"The file '{name}' is not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise MediaDcrError.from_safe(
            f"The file '{name}' is not valid JSON (line {error.lineno})") from None
