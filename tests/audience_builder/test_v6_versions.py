"""Audience builder v5 against v6: the same graph, grants and scripts; the
datasets are validated by the previous validation generation."""

import pytest

from ab_v6_documents import compile_created, elements, form, ids, needs_front, static_content

pytestmark = needs_front

ALL_ON = dict(enableDebugMode=True, enableInsights=True, enableLookalikeAudiences=True,
              enableRemarketing=True, enableDataPartner=True, enableRuleBasedAudiences=True,
              enableAdvertiserAudienceDownload=True,
              modelEvaluation={"preScopeMerge": ["JACCARD"], "postScopeMerge": ["ROC_CURVE"]})


@pytest.mark.parametrize("switches", [{}, ALL_ON])
def test_only_the_validation_package_differs(pb, switches):
    six = compile_created(pb, form(**switches), "v6")
    five = compile_created(pb, form(**switches), "v5")
    assert ids(five) == ids(six)
    different = [a.id for a, b in zip(five.initial_configuration.elements, six.initial_configuration.elements)
                 if a != b]
    assert different == ["__validation_python_env_env_requirements"]
    requirements = elements(five)["__validation_python_env_env_requirements"]
    assert static_content(pb, requirements) == b"vx_validation==0.1.3"
    six_requirements = elements(six)["__validation_python_env_env_requirements"]
    assert static_content(pb, six_requirements) == b"vx_validation==0.1.4"


def test_participant_checks(pb):
    import _tzr_py as m  # noqa: F401  (errors arrive as OSError)

    cases = [
        (form(mainAdvertiserEmail="x@x.com", mainPublisherEmail="y@x.com"),
         'User x@x.com is set as the main advertiser, however is not listed in the advertiser list'
         ' ["adv@x.com"]'),
        (form(advertiserEmails=[]),
         "User adv@x.com is set as the main advertiser, however is not listed in the advertiser list []"),
        (form(observerEmails=["pub@x.com"]), "User pub@x.com cannot have multiple roles"),
        (form(enableDataPartner=True, dataPartnerEmails=None), "Data partner emails not provided"),
    ]
    for record, message in cases:
        for version in ("v6", "v5"):
            with pytest.raises(OSError) as error:
                compile_created(pb, record, version)
            assert str(error.value).endswith(message)
    # Data partners may hold another role; duplicates make duplicate members.
    room = compile_created(pb, form(enableDataPartner=True, dataPartnerEmails=["adv@x.com"],
                                    publisherEmails=["pub@x.com", "pub@x.com"]))
    assert ids(room).count("permission_publisher_pub@x.com") == 2
    assert "permission_data_partner_adv@x.com" in ids(room)
    without = compile_created(pb, form(dataPartnerEmails=["dp@x.com"]))
    assert not [i for i in ids(without) if i.startswith("permission_data_partner_")]
