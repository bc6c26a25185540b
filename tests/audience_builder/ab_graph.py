"""What the graph and grant tests of every audience builder version share:
the node names of each feature's computations, and the check of each role's
permission list against the blocks a room is expected to grant."""

from typing import NamedTuple

from ab_v6_documents import elements, grants

# Each role's permission list, by the letter the expected blocks name it with.
ROLES = {"A": "permission_advertiser_adv@x.com", "P": "permission_publisher_pub@x.com",
         "O": "permission_observer_obs@x.com", "G": "permission_agency_agy@x.com",
         "D": "permission_data_partner_dp@x.com"}


def for_role(rows, role):
    return [permission for permission, roles in rows if role in roles]


def check_role_lists(room, rows, flags):
    """Each role's list holds its rows of `rows`, in order; the data
    partner's list is there only when the room has one. Returns the room's
    elements by id."""
    by_id = elements(room)
    for role, element_id in ROLES.items():
        if role == "D" and not flags.get("data_partner"):
            assert element_id not in by_id
            continue
        assert grants(by_id[element_id]) == for_role(rows, role), role
    return by_id


def pair(name, suffix="_script.py"):
    """A computation of v0 and v1: its run script, then its container."""
    return [name + suffix, name]


def triple(name, script_suffix="_script.py"):
    """A computation from v2 on: its run script, the script activating the
    rooms' Python environment, then its container."""
    return [name + script_suffix, name + "_env_activation_script", name]


def each(unit, *names):
    """The nodes of computations `names`, each spelled by `unit`."""
    return [i for n in names for i in unit(n)]


class FeatureNodes(NamedTuple):
    lookalike: list
    lal_download: list
    insights: list
    audiences: list
    download: list
    model_quality: list


def feature_nodes(unit):
    """The computations each feature adds, in the order the room holds them."""
    return FeatureNodes(
        lookalike=each(unit, "prepare_user_data", "score_users", "score_users_for_model_evaluation",
                       "estimate_audience_size_for_advertiser_lal",
                       "estimate_audience_size_for_publisher_lal",
                       "get_lookalike_audience_statistics_id", "get_audience_user_list_for_publisher_lal",
                       "create_audience_user_list_lal", "run_create_audience_user_list_lal"),
        lal_download=unit("get_audience_user_list_for_advertiser_lal"),
        insights=unit("compute_insights"),
        audiences=["generate_audience.json", "lal_audience.json",
                   *each(unit, "get_audiences_for_advertiser", "get_audiences_for_publisher",
                         "get_audience_user_list_for_publisher", "create_audience_user_list",
                         "run_create_audience_user_list", "estimate_audience_size_for_advertiser",
                         "estimate_audience_size_for_publisher")],
        download=unit("get_audience_user_list_for_advertiser"),
        model_quality=unit("retrieve_model_quality_report"))


def feature_graphs(nodes, model_evaluation):
    """Switches of the creation form, each with the computations they add to
    the room's graph (`nodes` as feature_nodes gives them)."""
    lookalike, lal_download, insights, audiences, download, model_quality = nodes
    return [
        ({}, []),
        ({"enableLookalikeAudiences": True}, lookalike + audiences),
        ({"enableRemarketing": True}, audiences),
        ({"enableRuleBasedAudiences": True}, audiences),
        ({"enableInsights": True}, insights),
        ({"enableAdvertiserAudienceDownload": True}, []),
        ({"enableRemarketing": True, "enableAdvertiserAudienceDownload": True}, audiences + download),
        ({"enableLookalikeAudiences": True, "enableAdvertiserAudienceDownload": True},
         lookalike + lal_download + audiences + download),
        ({"modelEvaluation": model_evaluation}, []),
        ({"enableLookalikeAudiences": True, "modelEvaluation": model_evaluation},
         lookalike + audiences + model_quality),
        ({"enableLookalikeAudiences": True, "enableRemarketing": True, "enableRuleBasedAudiences": True,
          "enableInsights": True, "enableAdvertiserAudienceDownload": True,
          "modelEvaluation": model_evaluation},
         lookalike + lal_download + insights + audiences + download + model_quality),
    ]
