"""Reading the files that participants provide, refusing any whose shape is
not the one expected: header-less CSV files of a fixed number of columns,
each either text or a number, in UTF-8; JSON documents.

A CSV file is read one way whatever engine computes the room: as Python's
csv module reads it (a value in double quotes may hold commas, line breaks
and doubled quotes; a backslash is data), less a byte-order mark at the
very start of the file. The Spark ingestions check their file here too
(`check_csv_for_spark`): the check tells them whether a value spans lines,
and refuses the few forms that Spark's reader would read otherwise.

Every ingestion checks its file here before it writes anything, so a
malformed file gives a safe error and no output rather than numbers computed
from misread rows. The errors name the dataset, the row and the problem,
never a value of the file: in debug mode every role reads them."""

import csv
import dataclasses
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
    line that does not decode lies: the CSV reader sees text only. A
    byte-order mark at the very start of the file is not part of the first
    value (Spark's reader drops it too); anywhere else it is data. With
    `keep_record`, `record` holds the lines the CSV reader took since it was
    last emptied."""

    def __init__(self, binary: BinaryIO, dataset: str, keep_record: bool = False):
        self._binary = binary
        self._dataset = dataset
        self._first = True
        self.rows_done = 0
        self.record: Optional[List[str]] = [] if keep_record else None

    def __iter__(self):
        return self

    def __next__(self) -> str:
        line = self._binary.readline()
        if not line:
            raise StopIteration
        try:
            # A line ends at a line feed or at the end of the file: a
            # character cut short there is an error, not one to complete
            # from the next line.
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            raise _refused(self._dataset, self.rows_done + 1, "is not UTF-8 text") from None
        if self._first:
            self._first = False
            if text.startswith("\ufeff"):
                text = text[1:]
        if self.record is not None:
            self.record.append(text)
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
        if lines.record is not None:
            lines.record.clear()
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
    return _checked_rows(path, dataset, kinds, min_width)


def _checked_rows(path: str, dataset: str, kinds: Optional[Sequence[str]], min_width: int,
                  spark: Optional["_SparkReading"] = None) -> Generator[List[str], None, None]:
    """`csv_rows`; with `spark`, each row (empty ones too) is also shown to
    it with the lines it was read from, once the row passed its own checks."""
    with open(path, "rb") as binary:
        lines = _Lines(binary, dataset, keep_record=spark is not None)
        width = len(kinds) if kinds is not None else None
        numbers: List[int] = [i for i, k in enumerate(kinds or []) if k == NUMBER]
        for row in _parsed(lines, dataset):
            number = lines.rows_done + 1
            if row:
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
            if spark is not None and lines.record is not None:
                spark.observe(number, row, lines.record, numbers)
            if not row:
                continue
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


@dataclasses.dataclass(frozen=True)
class SparkCsv:
    """What Spark's ingestion of a checked file needs to know: its rows, and
    whether a value spans lines, so that Spark must read the file in
    multi-line mode (in one task) rather than line by line in parallel."""

    rows: int
    multi_line: bool


def check_csv_for_spark(path: str, dataset: str, kinds: Sequence[str]) -> SparkCsv:
    """Reads the whole file as `check_csv` does, and refuses what Spark's
    reader (quote and escape '"') would read otherwise than `csv_rows`:
    text after the closing quote of a value (`"a"b`), a quoted value the
    file ends in, a carriage return or a NUL character inside a quoted
    value, a row that starts with a byte-order mark (after the one that may
    start the file), a number in digits other than ASCII, and, in a file
    whose values span lines, a line break unlike the file's first."""
    spark = _SparkReading(dataset)
    count = 0
    for _ in _checked_rows(path, dataset, kinds, 1, spark):
        count += 1
    spark.finish()
    return SparkCsv(rows=count, multi_line=spark.multi_line)


def _spark_refused(dataset: str, row: int, problem: str) -> MediaDcrError:
    return _refused(dataset, row, f"{problem}, which Spark does not read as written")


def _line_end(line: str) -> Optional[str]:
    if line.endswith("\r\n"):
        return "\r\n"
    return "\n" if line.endswith("\n") else None


class _SparkReading:
    """Follows a file's rows as the package reads them and finds the first
    one that Spark's reader would read otherwise.

    Spark's reader, with quote and escape '"', reads a value in double
    quotes with its doubled quotes, commas and line feeds as the csv module
    does, and any other value as the text between the commas. It differs on
    text after a closing quote (dropped up to the comma or taken with the
    quotes), on a quoted NUL character (cut off), on a quoted carriage
    return (a line break to it), on a byte-order mark that starts a line
    (dropped where Spark starts to read) and on numbers in digits other
    than ASCII (not read). Read in multi-line mode, it takes the file's
    first line break as the one that ends rows: a row ending in another
    leaves its last value running on."""

    def __init__(self, dataset: str):
        self._dataset = dataset
        self.multi_line = False
        self._first_end: Optional[str] = None
        self._other_end: Optional[int] = None

    def observe(self, number: int, row: List[str], record: List[str], numbers: List[int]) -> None:
        if len(record) == 1:
            text = record[0]
        elif record:
            self.multi_line = True
            text = "".join(record)
        else:
            return
        first_line = self._first_end is None
        if first_line:
            self._first_end = _line_end(record[0]) or "\n"
        if text.startswith("\ufeff"):
            # Spark drops the mark at the start of the first line it reads
            # of a file or of a part of one; the reader dropped the file's
            # own already.
            raise _spark_refused(self._dataset, number, "starts with a second byte-order mark"
                                 if first_line else "starts with a byte-order mark")
        if text.endswith("\n"):
            end = "\r\n" if text.endswith("\r\n") else "\n"
            if end != self._first_end and self._other_end is None:
                self._other_end = number
            text = text[:-len(end)]
        if not row:
            return
        if '"' in text or "\r" in text:
            if not _written_as_spark_reads(text, row):
                raise _spark_refused(self._dataset, number, _spark_problem(text))
        elif text.split(",") != row:
            raise _spark_refused(self._dataset, number, _SPARK_OTHERWISE)
        for index in numbers:
            if not row[index].isascii():
                raise _spark_refused(
                    self._dataset, number,
                    f"holds a number in digits other than ASCII in column {index + 1}")

    def finish(self) -> None:
        if self.multi_line and self._other_end is not None:
            raise _spark_refused(self._dataset, self._other_end,
                                 "ends in another line break than the file's first line, in a "
                                 "file whose values span lines")


_SPARK_OTHERWISE = "holds a value that is not read as written"


def _written_as_spark_reads(text: str, row: List[str]) -> bool:
    """Whether `text` (a row without its line break) is `row` with each
    value written either as it is (no quote at its start, no comma) or in
    double quotes with its quotes doubled (no carriage return, no NUL):
    the forms Spark reads as the csv module does."""
    # Files that quote every value: checked in one comparison.
    if text.startswith('"') and "\r" not in text and "\0" not in text and \
            text == '"' + '","'.join([v.replace('"', '""') for v in row]) + '"':
        return True
    at, end = 0, len(text)
    for index, value in enumerate(row):
        if index:
            if text[at:at + 1] != ",":
                return False
            at += 1
        if text.startswith('"', at):
            if "\r" in value or "\0" in value:
                return False
            written = '"' + value.replace('"', '""') + '"'
        elif "," in value:
            return False
        else:
            written = value
        if not text.startswith(written, at):
            return False
        at += len(written)
    return at == end


def _spark_problem(text: str) -> str:
    """Why Spark would read `text` (a row without its line break) otherwise
    than the csv module: the text is split into the values Spark reads (a
    value that starts with a quote runs to the next quote not doubled, any
    other to the next comma) until one shows the problem."""
    start, end = 0, len(text)
    while start < end:
        if text[start] == '"':
            close = start + 1
            while True:
                close = text.find('"', close)
                if close < 0:
                    return "has a quoted value without its closing quote"
                if not text.startswith('""', close):
                    break
                close += 2
            value = text[start + 1:close]
            start = close + 1
            if "\r" in value:
                return "holds a carriage return inside a quoted value"
            if "\0" in value:
                return "holds a NUL character inside a quoted value"
            if start < end and text[start] != ",":
                return "has text after the closing quote of a value"
        else:
            comma = text.find(",", start)
            start = end if comma < 0 else comma
        start += 1
    return _SPARK_OTHERWISE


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
