"""Audience queries: dependencies, lookalike dependence and parameter payloads
over lists of audience texts, with their error messages."""

import json

import pytest

import _tzr_py

APU = "ALL_PUBLISHER_USERS"


def advertiser(id_, audience_type="t", **extra):
    return {"kind": "advertiser", "id": id_, "audience_type": audience_type, **extra}


def lookalike(id_, source, reach=10, **extra):
    return {"kind": "lookalike", "id": id_, "source_ref": source, "reach": reach, **extra}


def rulebased(id_, source, combine=None, **extra):
    body = {"kind": "rulebased", "id": id_, "source_ref": source, **extra}
    if combine is not None:
        body["combine"] = [{"operator": "union", "source_ref": ref} for ref in combine]
    return body


def texts(*audiences):
    return [json.dumps(a) for a in audiences]


def dependencies(target, *audiences):
    result = _tzr_py.get_audience_dependencies(target, texts(*audiences))
    assert isinstance(result, list) and len(result) == len(set(result))
    return set(result)


# advertiser a1, a2; lookalike l1 <- a1; rule-based r1 <- APU combined with a2, l1.
GRAPH = [advertiser("a1"), advertiser("a2"), lookalike("l1", "a1"),
         rulebased("r1", APU, combine=["a2", "l1"])]


@pytest.mark.parametrize("target, expected", [
    ("a1", set()),
    ("l1", {"a1"}),
    ("r1", {"a2", "l1", "a1"}),
    (APU, set()),
])
def test_dependencies(target, expected):
    assert dependencies(target, *GRAPH) == expected


@pytest.mark.parametrize("target, expected", [
    ("a1", False), ("a2", False), ("l1", True), ("r1", True),
])
def test_lookalike_dependence(target, expected):
    result = _tzr_py.does_audience_depend_on_lookalike_audience(target, texts(*GRAPH))
    assert result is expected


DEPS_PREFIX = "Failed to get audience dependencies: "
LAL_PREFIX = ("Failed to determine if audience depends on lookalike audience for "
              "Audience Builder DCR: ")
PAYLOADS_PREFIX = "Failed to get parameter payloads: "


def raises(function, target, audiences):
    with pytest.raises(OSError) as info:
        function(target, texts(*audiences))
    return str(info.value)


@pytest.mark.parametrize("function, prefix", [
    (_tzr_py.get_audience_dependencies, DEPS_PREFIX),
    (_tzr_py.does_audience_depend_on_lookalike_audience, LAL_PREFIX),
    (_tzr_py.get_parameter_payloads, PAYLOADS_PREFIX),
])
def test_unknown_targets_and_references(function, prefix):
    # A target no audience carries, also on an empty list.
    assert raises(function, "x", GRAPH) == prefix + "Audience with id 'x' not found"
    assert raises(function, "x", []) == prefix + "Audience with id 'x' not found"
    # An unknown reference anywhere below an unnamed audience fails every target.
    broken = GRAPH + [rulebased("r9", "missing")]
    assert raises(function, "a1", broken) == prefix + "Audience with id 'missing' not found"
    # Ids are exact texts: case and blanks count.
    assert raises(function, "A1", GRAPH) == prefix + "Audience with id 'A1' not found"
    assert raises(function, "a1 ", GRAPH) == prefix + "Audience with id 'a1 ' not found"


def test_reserved_source_as_target():
    assert raises(_tzr_py.does_audience_depend_on_lookalike_audience, APU, GRAPH) == (
        LAL_PREFIX + "Audience with id 'ALL_PUBLISHER_USERS' does not exist")
    assert raises(_tzr_py.get_parameter_payloads, APU, GRAPH) == (
        PAYLOADS_PREFIX + "Audience with id 'ALL_PUBLISHER_USERS' not found")
    assert _tzr_py.get_audience_dependencies(APU, []) == []


def test_references_back_to_the_target():
    # Neither audience is unnamed, so only the walk meets the cycle.
    cycle = [lookalike("t", "u"), rulebased("u", "t")]
    for function, prefix in [(_tzr_py.get_audience_dependencies, DEPS_PREFIX),
                             (_tzr_py.does_audience_depend_on_lookalike_audience, LAL_PREFIX),
                             (_tzr_py.get_parameter_payloads, PAYLOADS_PREFIX)]:
        assert raises(function, "t", cycle) == prefix + "Node with id 't' cannot be referenced"
    # A rule-based audience that combines with itself refers back too.
    itself = [advertiser("a"), rulebased("r", "a", combine=["r"])]
    assert raises(_tzr_py.get_audience_dependencies, "r", itself) == (
        DEPS_PREFIX + "Node with id 'r' cannot be referenced")


def test_cycles_below_the_target_end():
    # "top" is unnamed and reaches the cycle x -> y -> x; the queries end.
    cyclic = [rulebased("top", "x"), rulebased("x", "y"), rulebased("y", "x")]
    assert dependencies("top", *cyclic) == {"x", "y"}
    assert _tzr_py.does_audience_depend_on_lookalike_audience("top", texts(*cyclic)) is False
    payloads = json.loads(_tzr_py.get_parameter_payloads("top", texts(*cyclic)))
    assert [a["id"] for a in payloads["generate"]["audiences"]] == ["top", "x", "y"]


def test_long_chains_do_not_exhaust_the_stack():
    n = 200_000
    chain = [advertiser("c0")] + [rulebased(f"c{i}", f"c{i - 1}") for i in range(1, n)]
    result = _tzr_py.get_audience_dependencies(f"c{n - 1}", texts(*chain))
    assert len(result) == n - 1
    assert _tzr_py.does_audience_depend_on_lookalike_audience(f"c{n - 1}", texts(*chain)) is False


def test_later_audience_with_the_same_id_counts():
    audiences = [advertiser("a1"), lookalike("a1", "a2"), advertiser("a2")]
    assert dependencies("a1", *audiences) == {"a2"}
    assert _tzr_py.does_audience_depend_on_lookalike_audience("a1", texts(*audiences)) is True


def test_shared_prerequisites_are_listed_once():
    audiences = [advertiser("a"), rulebased("r", "a", combine=["a", "a"])]
    assert _tzr_py.get_audience_dependencies("r", texts(*audiences)) == ["a"]


@pytest.mark.parametrize("function", [
    _tzr_py.get_audience_dependencies, _tzr_py.does_audience_depend_on_lookalike_audience,
    _tzr_py.get_parameter_payloads,
])
@pytest.mark.parametrize("bad", [
    "", "[]", '{"id":"a"}', '{"kind":"Advertiser","id":"a","audience_type":"t"}',
    '{"kind":"advertiser","id":"a","audience_type":"t"} x', "null",
])
def test_an_unreadable_audience_stops_the_query(function, bad):
    with pytest.raises(OSError) as info:
        function("a1", texts(*GRAPH) + [bad])
    assert str(info.value) == "Failed to convert audience"


def test_audiences_must_be_a_list_of_texts():
    with pytest.raises(TypeError):
        _tzr_py.get_audience_dependencies("a1", json.dumps(advertiser("a1")))
    with pytest.raises(TypeError):
        _tzr_py.get_audience_dependencies("a1", [b"{}"])


# ---- parameter payloads --------------------------------------------------------

A1 = advertiser("a1", "t1")
A2 = advertiser("a2", "t2")
L1 = lookalike("l1", "a1")
R1 = {"kind": "rulebased", "id": "r1", "source_ref": "l1",
      "combine": [{"operator": "union", "source_ref": "a2"}]}
R2 = {"kind": "rulebased", "id": "r2", "source_ref": "a1",
      "combine": [{"operator": "intersect", "source_ref": "a2"}]}
PAYLOAD_AUDIENCES = [A1, A2, L1, R1, R2]


def written(audience):
    """An audience as the writer gives it: every key, absent values as null."""
    kind = audience["kind"]
    keys = {"advertiser": ["id", "audience_type", "audience_size", "mutable"],
            "lookalike": ["id", "source_ref", "reach", "exclude_seed_audience", "mutable"],
            "rulebased": ["id", "source_ref", "filters", "combine", "mutable"]}[kind]
    out = {"kind": kind}
    for key in keys:
        out[key] = None if key == "mutable" else audience.get(key)
    if kind == "rulebased" and out["combine"] is not None:
        out["combine"] = [{"operator": c["operator"], "source_ref": c["source_ref"],
                           "filters": c.get("filters")} for c in out["combine"]]
    return out


def payloads(target, audiences=PAYLOAD_AUDIENCES):
    return _tzr_py.get_parameter_payloads(target, texts(*audiences))


def test_payload_text_of_an_advertiser_target():
    assert payloads("a1") == (
        '{"generate":{"target_ref":"a1","audiences":[{"kind":"advertiser","id":"a1",'
        '"audience_type":"t1","audience_size":null,"mutable":null}]},"lal":null}')


@pytest.mark.parametrize("target, generate, lal", [
    ("a1", ("a1", [A1]), None),
    ("r2", ("r2", [A1, A2, R2]), None),
    ("l1", ("a1", [A1]), ("l1", [L1])),
    ("r1", ("a1", [A1]), ("r1", [A2, L1, R1])),
])
def test_payloads(target, generate, lal):
    expected = {
        "generate": {"target_ref": generate[0], "audiences": [written(a) for a in generate[1]]},
        "lal": None if lal is None else {"target_ref": lal[0],
                                         "audiences": [written(a) for a in lal[1]]},
    }
    assert json.loads(payloads(target)) == expected


def test_payloads_drop_mutable_data_and_sort_ids_bytewise():
    mutable = {"name": "n", "status": "published", "created_at": "2024-01-01"}
    audiences = [rulebased("r", "a2", combine=["a10"], mutable=mutable),
                 advertiser("a2", mutable=mutable), advertiser("a10", audience_size=7)]
    result = json.loads(payloads("r", audiences))
    assert [a["id"] for a in result["generate"]["audiences"]] == ["a10", "a2", "r"]
    assert all(a["mutable"] is None for a in result["generate"]["audiences"])
    assert result["generate"]["audiences"][0]["audience_size"] == 7


def test_payloads_of_a_lookalike_seeded_by_all_publisher_users():
    with pytest.raises(OSError) as info:
        payloads("l", [lookalike("l", APU)])
    assert str(info.value) == PAYLOADS_PREFIX + "Audience with id 'ALL_PUBLISHER_USERS' not found"


def test_payloads_pick_the_lookalike_with_the_smallest_id():
    audiences = [advertiser("s1"), advertiser("s2"), lookalike("lb", "s2"), lookalike("la", "s1"),
                 rulebased("r", "lb", combine=["la"])]
    for _ in range(3):
        result = json.loads(payloads("r", audiences))
        assert result["generate"]["target_ref"] == "s1"
        assert [a["id"] for a in result["lal"]["audiences"]] == ["la", "lb", "r", "s2"]


def test_written_audiences_keep_their_rules():
    rules = {"kind": "rulebased", "id": "r", "source_ref": APU,
             "filters": {"boolean_op": {"or": None}, "filters": [
                 {"operator": "empty", "attribute": "age"},
                 {"operator": {"contains_any_of": {}}, "attribute": "g", "values": []}]},
             "combine": [["diff", "a", {"boolean_op": "and", "filters": []}]]}
    result = json.loads(payloads("r", [rules, advertiser("a")]))
    r = result["generate"]["audiences"][1]
    assert r == {"kind": "rulebased", "id": "r", "source_ref": APU,
                 "filters": {"boolean_op": "or", "filters": [
                     {"operator": "empty", "attribute": "age", "values": None},
                     {"operator": "contains_any_of", "attribute": "g", "values": []}]},
                 "combine": [{"operator": "diff", "source_ref": "a",
                              "filters": {"boolean_op": "and", "filters": []}}],
                 "mutable": None}
