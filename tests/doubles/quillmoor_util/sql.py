"""SQL table layout: a directory with "dataset.csv" (rows, no header) and
"types" (JSON: {"columns": [{"name": ..., "type": ...}, ...]}), where type is
one of "int64", "float64", "bool", "string"."""

import json
import os

import numpy as np

_TO_NUMPY = {
    "int64": np.dtype("int64"),
    "float64": np.dtype("float64"),
    "bool": np.dtype("bool"),
    "string": np.dtype("object"),
}


def _type_name(dtype):
    kind = getattr(dtype, "kind", "O")
    if kind in "iu":
        return "int64"
    if kind == "f":
        return "float64"
    if kind == "b":
        return "bool"
    return "string"


def write_types(columns, path):
    """columns: list of (name, type name)."""
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"columns": [{"name": n, "type": t} for n, t in columns]}, f)


def _get_numpy_dtypes_for_table_schema(types_path):
    with open(types_path, encoding="utf-8") as f:
        schema = json.load(f)
    return [(c["name"], _TO_NUMPY[c["type"]]) for c in schema["columns"]]


def write_sql_data_to_dir(table, directory):
    os.makedirs(directory, exist_ok=True)
    table.to_csv(os.path.join(directory, "dataset.csv"), header=False, index=False)
    write_types(
        [(str(name), _type_name(table[name].dtype)) for name in table.columns],
        os.path.join(directory, "types"),
    )
