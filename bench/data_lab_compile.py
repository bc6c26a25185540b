"""Compiling the largest data lab of the newest compute version (every
dataset, Spark validation forced, invalid rows dropped, hashed matching ids),
against CPython's json.loads of the stored lab plus one copy of the compiled
bytes, measured in one run (CPU time, best of alternated rounds).

    python3 bench/data_lab_compile.py [--before PATH.so] [--rounds N]"""


import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
from cpu_time import builds_from_arguments, compare_room_compile
from lab_documents import create, text

# The newest compute version served (the create forms of lab_documents go up to it).
NEWEST = 10


def largest_lab() -> str:
    """The stored lab (its text) that creating the newest version's form with
    every switch on gives."""
    return text(create(NEWEST, hasSegments=True, hasDemographics=True, hasEmbeddings=True,
                       numEmbeddings=64, forceSparkValidation=True, dropInvalidRows=True,
                       matchingIdHashingAlgorithm="SHA256_HEX"))


def main() -> None:
    builds, rounds = builds_from_arguments(__doc__.splitlines()[0], _tzr_py)
    document = largest_lab()
    print(f"data lab v{NEWEST}, every switch on: stored lab {len(document)} B")
    compare_room_compile(builds, rounds, "compile_data_lab_serialized", document, document,
                         "get_data_lab_features_serialized", "stored lab")


if __name__ == "__main__":
    main()
