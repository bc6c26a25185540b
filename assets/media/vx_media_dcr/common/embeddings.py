"""Embedding columns: "e0" to "e<N-1>" after the user id and the scope."""

from typing import List

from .error import MediaDcrError
from .input_files import NUMBER, TEXT, check_csv, csv_rows


def embedding_columns(count: int) -> List[str]:
    return [f"e{i}" for i in range(count)]


def num_embeddings_of_csv(path: str) -> int:
    """The number of embedding values per row, from the file's first row."""
    rows = csv_rows(path, "embeddings")
    first = next(rows, None)
    rows.close()
    if first is None:
        raise MediaDcrError.from_safe("Unable to determine number of embeddings")
    count = len(first) - 2
    if count <= 0:
        raise MediaDcrError.from_safe("Number of embeddings cannot be zero")
    return count


def embedding_kinds(count: int) -> List[str]:
    """The kinds of the values of a row: a user id, a scope and `count` numbers."""
    return [TEXT, TEXT] + [NUMBER] * count


def check_embeddings_csv(path: str, count: int) -> int:
    """Every row of the file holds a user id, a scope and `count` numbers;
    the number of rows."""
    return check_csv(path, "embeddings", embedding_kinds(count))


def num_embeddings_of_columns(columns: List[str]) -> int:
    """The number of embedding columns among a dataset's columns."""
    return sum(1 for c in columns if c[:1] == "e" and c[1:].isdigit())
