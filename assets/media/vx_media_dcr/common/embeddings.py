"""Embedding columns: "e0" to "e<N-1>" after the user id and the scope."""

import csv

from .error import MediaDcrError


def embedding_columns(count):
    return [f"e{i}" for i in range(count)]


def num_embeddings_of_csv(path):
    """The number of embedding values per row, from the file's first row."""
    with open(path, newline="", encoding="utf-8") as f:
        first = next(csv.reader(f), None)
    if first is None:
        raise MediaDcrError.from_safe("Unable to determine number of embeddings")
    count = len(first) - 2
    if count <= 0:
        raise MediaDcrError.from_safe("Number of embeddings cannot be zero")
    return count


def num_embeddings_of_columns(columns):
    """The number of embedding columns among a dataset's columns."""
    return sum(1 for c in columns if c[:1] == "e" and c[1:].isdigit())
