"""The user lists of a media insights room on the SQLite engine (v3) and of
one on Spark (v4), compiled by the module and run node by node, given user
ids that hold spaces at either end, commas, quotes, backslashes, tabs and
letters beyond ASCII: both engines write each id as the dataset holds it,
then a line feed, with the same bytes. An id with a line break cannot be one
line: both refuse that list with the same safe error and write no list.
The rooms compute no lookalike audiences: a lookalike list asked of them is
refused with a safe error."""

import json

import _tzr_py as m
import pytest
from media_fixtures import needs_spark
from room_helpers import create_form, read_room
from script_rooms import CompiledRoom, NoStreams, compiled_nodes
from test_media_insights_csv_files import SWITCHES, _csv, _parquet

pytestmark = needs_spark

# Each id as it stands in the participants' data; the advertiser's "shoes"
# holds the matching ids of all of them.
ODD_IDS = [
    " u0002",        # space before
    "u0003 ",        # space after
    "  u0004  ",     # spaces at both ends
    "u,0005",        # comma
    'u"0006',        # double quote
    '"u0007"',       # quoted in full
    'u\\"0008',      # backslash before a quote
    "u\\0009",       # backslash alone
    "u\t0010",       # tab
    "\u00fc0011",    # non-ASCII letter
    "\u7528\u62370012",  # non-ASCII, three bytes a character
    "u'0013",        # single quote
    "u;0014|",       # other separators
]
PLAIN_IDS = [f"u{i:04d}" for i in range(100, 160)]
BREAK_ID = "u\n0099"  # matched to "cats" only


def room_files():
    users = ODD_IDS + PLAIN_IDS + [BREAK_ID]
    matching = [(user_id, f"m{index:04d}") for index, user_id in enumerate(users)]
    matching_id = dict(matching)
    shoes = [matching_id[u] for u in ODD_IDS + PLAIN_IDS[:30]]
    cats = [matching_id[u] for u in PLAIN_IDS[20:40] + [BREAK_ID]]
    audiences = [(i, "shoes") for i in shoes] + [(i, "cats") for i in cats]
    return {"matching": matching, "audiences": audiences}


def user_list(audience_type, activation_type):
    return {"requested_audience.json": lambda path: path.write_text(json.dumps(
        {"audience_type": audience_type, "reach": None, "activation_type": activation_type}))}


def run_room(pb, version, base, files):
    """A media insights v`version` room with retargeting, exclusion
    targeting and the advertiser's download, but no lookalike, run up to its
    overlap; the runner, to ask for user lists."""
    record = create_form("List room", SWITCHES,
                         {"enableRetargeting": True, "enableExclusionTargeting": True,
                          "enableAdvertiserAudienceDownload": True})
    document = m.create_media_insights_dcr_serialized(json.dumps({f"v{version}": record}))
    room = read_room(pb, m.compile_media_insights_dcr_serialized(document))
    statics, containers = compiled_nodes(pb, room)
    activation = {"advertiser_manifest_hash": None, "activated_audiences": [
        {"audience_type": t, "activation_type": k, "is_published": True}
        for t in ("shoes", "cats") for k in ("retarget", "exclusion_targeting")]}
    patch = pytest.MonkeyPatch()
    runner = CompiledRoom(base, statics, containers, patch, NoStreams(),
                          env={"RESULT_HASH_HASH": "5eed1e55" * 8})
    validated = ({"audiences/dataset.csv": _csv(files["audiences"])} if version < 4 else
                 {"audiences": _parquet(files["audiences"])})
    runner.run("ingest_audiences", files=validated)
    runner.run("ingest_matching", files={"matching": _csv(files["matching"])})
    runner.run("overlap_basic")
    runner.activation = {"activated_audiences.json": lambda path: path.write_text(
        json.dumps(activation))}
    return runner, patch


@pytest.fixture(scope="module")
def rooms(pb, tmp_path_factory, spark):
    files = room_files()
    runners, patches = {}, []
    for version in (3, 4):
        runner, patch = run_room(pb, version, tmp_path_factory.mktemp(f"lists_v{version}"),
                                 files)
        runners[version] = runner
        patches.append(patch)
    yield runners
    for patch in patches:
        patch.undo()


def expected_list(user_ids):
    """One id a line, as the dataset holds it, in byte order."""
    return b"".join(u.encode() + b"\n" for u in sorted(user_ids, key=lambda u: u.encode()))


@pytest.mark.parametrize("audience_type, activation_type, user_ids", [
    ("shoes", "retarget", ODD_IDS + PLAIN_IDS[:30]),
    ("cats", "exclusion_targeting", ODD_IDS + PLAIN_IDS[:20] + PLAIN_IDS[40:]),
])
def test_both_engines_write_each_id_as_it_is(rooms, audience_type, activation_type, user_ids):
    written = {}
    for version, runner in rooms.items():
        files = dict(runner.activation, **user_list(audience_type, activation_type))
        output = runner.run("get_audience_user_list", files=files,
                            name=f"list_{audience_type}_{activation_type}")
        written[version] = (output / "audience_users.csv").read_bytes()
    assert written[3] == written[4] == expected_list(user_ids)


@pytest.mark.parametrize("audience_type, activation_type", [
    ("cats", "retarget"),               # the id with a line break is matched to cats
    ("shoes", "exclusion_targeting"),   # and so is not matched to shoes
])
def test_both_engines_refuse_a_list_with_a_line_break_in_an_id(rooms, capfd, audience_type,
                                                               activation_type):
    for runner in rooms.values():
        runner.capfd = capfd
        files = dict(runner.activation, **user_list(audience_type, activation_type))
        stderr = runner.fails("get_audience_user_list", files=files)
        assert ("SafeError: A user id for the list 'audience_users.csv' holds a line break, "
                "which a list of one id a line cannot hold\n") in stderr
        assert "0099" not in stderr
        output = runner.base / "get_audience_user_list_failing" / "output"
        assert not (output / "audience_users.csv").exists()


@pytest.mark.parametrize("version", [3, 4])
@pytest.mark.parametrize("node, activation_list", [
    ("get_audience_user_list", "activated_audiences.json"),
    ("get_audience_user_list_for_advertiser",
     "get_audiences_for_advertiser/activated_audiences.json"),
])
def test_both_engines_refuse_a_lookalike_list_without_lookalike(rooms, capfd, version, node,
                                                                activation_list):
    """The activation list may name a lookalike audience even so; the
    user-list node mounts no lookalike lists."""
    activation = {"advertiser_manifest_hash": None, "activated_audiences": [
        {"audience_type": "shoes", "activation_type": "lookalike", "reach": 10,
         "exclude_seed_audience": False, "is_published": True}]}
    request = {"audience_type": "shoes", "reach": 10, "activation_type": "lookalike"}
    runner = rooms[version]
    runner.capfd = capfd
    stderr = runner.fails(node, files={
        activation_list: lambda path: path.write_text(json.dumps(activation)),
        "requested_audience.json": lambda path: path.write_text(json.dumps(request))})
    assert "SafeError: This room computes no lookalike audiences\n" in stderr
    assert "Traceback" not in stderr and "FileNotFoundError" not in stderr
    assert not (runner.base / (node + "_failing") / "output" / "audience_users.csv").exists()
