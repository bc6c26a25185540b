"""Commit compile contexts are values: whatever was compiled against one
context, or against contexts after it, a commit compiled against it gives
what it gives against a fresh compile of the same room."""

import pytest

import _tzr_py as m
from documents import (analyst, commit, configuration, empty_history_pin, interactive_room, next_pin, owner,
                       participant, raw_leaf, spec, sql, text)

SPEC = spec("extra", 9)


def room(commits=()):
    config = configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                           [participant("owner@x", owner("r")), participant("viewer@x", analyst("q"))])
    return m.compile_data_science_data_room(text(interactive_room("v1", config, commits)))


def new_commit(name, pin, analysts=("viewer@x", "guest@x")):
    return commit(name, sql(name, name.upper(), "SELECT 2", [("r", "r")]), analysts=list(analysts), pin=pin)


def compile_commit(document, context):
    return m.compile_data_science_commit(text({"v1": document}), context)


def history():
    """Three commits, each against the history before it, as documents with the outputs."""
    documents, outputs = [], []
    context = room().commit_context
    for name in ("a", "b", "c"):
        documents.append(new_commit(name, next_pin("c0ffee00", outputs)))
        out = compile_commit(documents[-1], context)
        outputs.append(out.commit)
        context = out.commit_context
    return documents, outputs


def fresh(documents, count):
    """The context after the first `count` commits, from a compile of its own."""
    return room(documents[:count]).commit_context


@pytest.mark.parametrize("keep_later", [True, False])
def test_an_earlier_context_compiles_as_a_fresh_one(keep_later):
    documents, outputs = history()
    context = room(documents[:1]).commit_context
    later = compile_commit(documents[1], context)  # extends the history past `context`
    if keep_later:
        later = compile_commit(documents[2], later.commit_context)
    else:
        del later  # nothing stands after `context` any more
    # Against the state after "a": one that declares a specification (which
    # the context must forget again), "b" again, a rival "x" written against
    # the same state, and a stale one against the empty history.
    rivals = [dict(new_commit("z", next_pin("c0ffee00", outputs[:1])),
                   kind={"addComputation": {"node": sql("z", "Z", "SELECT 3", [("r", "r")], spec_id="extra"),
                                            "analysts": ["viewer@x"], "enclaveSpecifications": [SPEC]}}),
              documents[1],
              new_commit("x", next_pin("c0ffee00", outputs[:1]), analysts=["new@x", "viewer@x"]),
              new_commit("y", empty_history_pin(), analysts=["viewer@x", "owner@x"]),
              # Fails unless the specification above was forgotten.
              dict(new_commit("v", next_pin("c0ffee00", outputs[:1])),
                   kind={"addComputation": {"node": sql("v", "V", "SELECT 3", [("r", "r")], spec_id="extra"),
                                            "analysts": [], "enclaveSpecifications": []}})]
    for rival in rivals:
        try:
            theirs = compile_commit(rival, fresh(documents, 1))
        except OSError as error:
            with pytest.raises(OSError, match=str(error).split(": ")[-1]):
                compile_commit(rival, context)
            continue
        ours = compile_commit(rival, context)
        assert ours.commit == theirs.commit
        # And the context after it goes on as the fresh one's does.
        follow = new_commit("w", next_pin("c0ffee00", outputs[:1] + [ours.commit]),
                            analysts=["guest@x", "viewer@x"])
        assert compile_commit(follow, ours.commit_context).commit == \
            compile_commit(follow, theirs.commit_context).commit
    if keep_later:
        # The later context was not disturbed by the commits against the earlier one.
        assert compile_commit(new_commit("d", next_pin("c0ffee00", outputs)),
                              later.commit_context).commit == \
            compile_commit(new_commit("d", next_pin("c0ffee00", outputs)), fresh(documents, 3)).commit


def test_a_refused_commit_leaves_the_context_as_it_was():
    documents, outputs = history()
    context = fresh(documents, 2)
    # Refused after the history took it in part: its node is new, but the
    # specification it declares is refused or a dependency is missing.
    broken = new_commit("bad", next_pin("c0ffee00", outputs[:2]), analysts=["viewer@x", "late@x"])
    broken["kind"]["addComputation"]["node"] = sql("bad", "BAD", "SELECT 1", [("missing", "missing")])
    for refused in (broken, dict(documents[2], historyPin="00" * 32), documents[0]):
        with pytest.raises(OSError):
            compile_commit(refused, context)
        assert compile_commit(documents[2], context).commit == outputs[2]
        assert compile_commit(documents[2], context).commit_context is not None
