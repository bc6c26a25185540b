"""The data lab front from Python: creation (features and provided flags of
every version), reading the stored document with its lenient compute, the
feature query and the enclave-specification update; every created lab
compiles."""

import json

import pytest

import _tzr_py as m
from lab_documents import (DRIVER, PYTHON, RECORD_KEYS, create, dataset, form, lab, prop, record,
                           supported, text)

UNKNOWN = "Encountered an unknown compute version that is not known to this version of the compiler"

V7_FIXED = ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET",
            "FIXED_DEMOGRAPHICS_NA_BUG", "FIXED_SEGMENTS_DIST_DEDUPE_BUG", "MDCR_DATA_NODE_NAMES"]


def flag_names(flags):
    return [(f["name"], f["details"]["type"], f["details"].get("value")) for f in flags]


# (version, settings, features, optional flags, required flags)
CREATED = [
    (0, dict(hasDemographics=False, hasEmbeddings=False),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "VALIDATE_SEGMENTS"],
     ["MATCHING_DATA", "SEGMENTS_DATA"], []),
    (1, dict(hasDemographics=True, hasEmbeddings=True),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "VALIDATE_SEGMENTS", "VALIDATE_DEMOGRAPHICS",
      "VALIDATE_EMBEDDINGS"],
     ["MATCHING_DATA", "SEGMENTS_DATA", "DEMOGRAPHICS_DATA", "EMBEDDINGS_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (2, dict(hasSegments=False),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET"],
     ["MATCHING_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (3, dict(hasSegments=True, hasEmbeddings=True),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET", "VALIDATE_SEGMENTS",
      "VALIDATE_EMBEDDINGS"],
     ["MATCHING_DATA", "SEGMENTS_DATA", "EMBEDDINGS_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (4, dict(hasSegments=False, forceSparkValidation=True),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET", "FORCE_SPARK_VALIDATION"],
     ["MATCHING_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (5, dict(hasDemographics=True),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET", "FIXED_DEMOGRAPHICS_NA_BUG",
      "VALIDATE_SEGMENTS", "VALIDATE_DEMOGRAPHICS"],
     ["MATCHING_DATA", "SEGMENTS_DATA", "DEMOGRAPHICS_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (6, dict(forceSparkValidation=True),
     ["COMPUTE_STATISTICS", "VALIDATE_MATCHING", "OPTIONAL_SEGMENTS_DATASET", "FIXED_DEMOGRAPHICS_NA_BUG",
      "FIXED_SEGMENTS_DIST_DEDUPE_BUG", "VALIDATE_SEGMENTS", "FORCE_SPARK_VALIDATION"],
     ["MATCHING_DATA", "SEGMENTS_DATA"], ["MULTIPLE_MATCHING_ID"]),
    # The worked example: segments and embeddings, rows dropped.
    (7, dict(hasEmbeddings=True, dropInvalidRows=True, matchingIdHashingAlgorithm="SHA256_HEX"),
     V7_FIXED + ["VALIDATE_SEGMENTS", "VALIDATE_EMBEDDINGS", "DROP_INVALID_ROWS"],
     ["MATCHING_DATA", "SEGMENTS_DATA", "EMBEDDINGS_DATA"], ["MULTIPLE_MATCHING_ID", "DROP_INVALID_ROWS"]),
    # Absent flags: rows are dropped, Spark is not forced.
    (7, dict(forceSparkValidation=None, dropInvalidRows=None),
     V7_FIXED + ["VALIDATE_SEGMENTS", "DROP_INVALID_ROWS"],
     ["MATCHING_DATA", "SEGMENTS_DATA"], ["MULTIPLE_MATCHING_ID", "DROP_INVALID_ROWS"]),
    (8, dict(hasSegments=False, hasDemographics=True, forceSparkValidation=True),
     ["FIXED_VALIDATION_DROP_DUPLICATES_BUG"] + V7_FIXED + ["VALIDATE_DEMOGRAPHICS",
                                                            "FORCE_SPARK_VALIDATION"],
     ["MATCHING_DATA", "DEMOGRAPHICS_DATA"], ["MULTIPLE_MATCHING_ID"]),
    (9, dict(hasDemographics=True, hasEmbeddings=True, forceSparkValidation=True, dropInvalidRows=True),
     ["FIXED_VALIDATION_DROP_DUPLICATES_BUG", "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"] + V7_FIXED
     + ["VALIDATE_SEGMENTS", "VALIDATE_DEMOGRAPHICS", "VALIDATE_EMBEDDINGS", "FORCE_SPARK_VALIDATION",
        "DROP_INVALID_ROWS"],
     ["MATCHING_DATA", "SEGMENTS_DATA", "DEMOGRAPHICS_DATA", "EMBEDDINGS_DATA"],
     ["MULTIPLE_MATCHING_ID", "DROP_INVALID_ROWS"]),
    (10, dict(hasSegments=False),
     ["FIXED_VALIDATION_DROP_DUPLICATES_BUG", "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"] + V7_FIXED,
     ["MATCHING_DATA"], ["MULTIPLE_MATCHING_ID"]),
]


@pytest.mark.parametrize("version,settings,features,optional,required", CREATED)
def test_creation_fixes_features_and_provided_flags(version, settings, features, optional, required):
    created = create(version, **settings)
    assert list(created) == ["v0"]
    inner = created["v0"]
    assert list(inner) == ["features", "provides", "compute"]
    assert inner["features"] == features
    hashing = "SHA256_HEX" if settings.get("matchingIdHashingAlgorithm") else "UNHASHED"
    assert flag_names(inner["provides"]["optional"]) == (
        [(name, "DATASET", None) for name in optional]
        + [("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "EMAIL"),
           ("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", hashing)])
    assert flag_names(inner["provides"]["required"]) == [(name, "SUPPORTED", None) for name in required]
    # The compute keeps the form's version and the nine record keys, nothing else.
    assert list(inner["compute"]) == [f"v{version}"]
    stored = inner["compute"][f"v{version}"]
    assert list(stored) == RECORD_KEYS
    assert stored == record(matchingIdHashingAlgorithm=settings.get("matchingIdHashingAlgorithm"))


def test_created_lab_is_written_compactly_and_reads_back_unchanged():
    written = m.create_data_lab_serialized(text({"v7": form(7, hasDemographics=True)}))
    assert written.startswith('{"v0":{"features":["COMPUTE_STATISTICS",')
    assert '{"name":"MATCHING_DATA","details":{"type":"DATASET"}}' in written
    assert '{"name":"MATCHING_DATA_USER_ID_FORMAT","details":{"type":"PROPERTY","value":"EMAIL"}}' in written
    assert written == text(json.loads(written))
    # Reading and writing again (an update with the same values) changes nothing.
    again = m.update_data_lab_enclave_specifications_serialized(
        written, text(DRIVER), text(PYTHON), "-----BEGIN CERTIFICATE-----\nroot\n")
    assert again == written


@pytest.mark.parametrize("version", [9, 10])
def test_v9_and_v10_forms_give_the_same_features_and_flags(version):
    settings = dict(hasDemographics=True, forceSparkValidation=True, dropInvalidRows=False)
    nine, other = create(9, **settings)["v0"], create(version, **settings)["v0"]
    assert (other["features"], other["provides"]) == (nine["features"], nine["provides"])


FORM_ERRORS = [
    # Missing keys are reported in key order.
    ({"v7": form(7, name=None, pythonEnclaveSpecification=None)}, "missing field `name`"),
    ({"v3": form(3, hasSegments=None)}, "missing field `hasSegments`"),
    ({"v4": list(form(4).values())[:11]},
     "invalid length 11, expected struct CreateDataLabComputeV4 with 13 elements"),
    ({"v6": list(form(6).values())[:11]},
     "invalid length 11, expected struct CreateDataLabComputeV6 with 13 elements"),
    ({"v1": list(form(1).values())[:10]},
     "invalid length 10, expected struct CreateDataLabComputeV1 with 11 elements"),
    ({"v5": form(5, hasSegments=None)}, "missing field `hasSegments`"),
    ({"v3": 1}, "invalid type: integer `1`, expected struct CreateDataLabComputeV3"),
    ('{"v8":{"id":"a","id":"a"}}', "duplicate field `id` at line 1 column 20"),
    ({"v7": list(form(7).values())[:11]},
     "invalid length 11, expected struct CreateDataLabComputeV7 with 14 elements"),
    ({"v10": []}, "invalid length 0, expected struct CreateDataLabComputeV10 with 14 elements"),
    ({"v7": list(form(7).values()) + [1]}, "trailing characters"),
    ({"v9": "lab"}, 'invalid type: string "lab", expected struct CreateDataLabComputeV9'),
    ({"v7": form(7, numEmbeddings=-1)}, "invalid value"),
    ({"v7": form(7, numEmbeddings=1.5)}, "invalid type"),
    ({"v7": form(7, matchingIdFormat="email")}, "unknown variant `email`"),
    ({"v11": form(10)}, "unknown variant `v11`, expected one of `v0`, `v1`, `v2`, `v3`, `v4`, `v5`, "
                        "`v6`, `v7`, `v8`, `v9`, `v10`"),
    ('"v7"', "invalid type: unit variant, expected newtype variant"),
    ({"v7": form(7, dropInvalidRows="yes")}, "invalid type: string"),
]


@pytest.mark.parametrize("document,error", FORM_ERRORS)
def test_create_form_reading_errors(document, error):
    with pytest.raises(OSError) as info:
        m.create_data_lab_serialized(document if isinstance(document, str) else text(document))
    message = info.value.args[0]
    assert message.startswith("Failed to create DataLab: " + error), message


def test_create_form_array_and_lenient_keys():
    # Twelve positions: both flags take their defaults (rows dropped).
    twelve = list(form(7).values())[:12]
    inner = json.loads(m.create_data_lab_serialized(text({"v7": twelve})))["v0"]
    assert inner["features"][-1] == "DROP_INVALID_ROWS"
    assert "FORCE_SPARK_VALIDATION" not in inner["features"]
    # Unknown keys are skipped whatever their value; null hashing means none.
    extra = dict(form(8), comment=[{"x": None}], other=None)
    inner = json.loads(m.create_data_lab_serialized(text({"v8": extra})))["v0"]
    assert inner["provides"]["optional"][-1]["details"]["value"] == "UNHASHED"
    assert inner["compute"]["v8"]["matchingIdHashingAlgorithm"] is None


UNKNOWN_COMPUTES = [
    None,
    {"v11": record()},
    {"v7": record(), "v8": record()},
    "v7",
    {"v7": {k: v for k, v in record().items() if k != "id"}},
    {"v7": record(numEmbeddings=-1)},
    {"v7": record(numEmbeddings=1.5)},
    {"v7": record(numEmbeddings=1e3)},
    {"v7": record(numEmbeddings="8")},
    {"v7": record(matchingIdFormat="string")},
    {"v7": record(driverEnclaveSpecification={"id": "d", "attestationProtoBase64": ""})},
    {"v7": list(record().values())[:8]},
    {"v7": list(record().values()) + [None]},
    {"v9": None},
    {"v9": 5},
    [],
    17,
]


@pytest.mark.parametrize("compute", UNKNOWN_COMPUTES)
def test_unknown_compute_answers_features_and_refuses_compile_and_update(compute):
    features = ["DROP_INVALID_ROWS", "X", "DROP_INVALID_ROWS"]
    document = text(lab(compute, features=features))
    assert m.get_data_lab_features_serialized(document) == features
    with pytest.raises(OSError) as info:
        m.compile_data_lab_serialized(document)
    assert info.value.args == ("Failed to compile DataLab: " + UNKNOWN,)
    with pytest.raises(OSError) as info:
        m.update_data_lab_enclave_specifications_serialized(document, text(DRIVER), text(PYTHON), "")
    assert info.value.args == ("Failed to update DataLab: " + UNKNOWN,)


def test_known_compute_in_array_form_or_with_extra_keys_is_read_and_written_canonically():
    canonical = text(lab({"v7": record()}))
    for compute in ({"v7": list(record().values())}, {"v7": dict(record(), comment="x")},
                    {"v7": {k: v for k, v in record().items() if k != "matchingIdHashingAlgorithm"}}):
        updated = m.update_data_lab_enclave_specifications_serialized(
            text(lab(compute)), text(DRIVER), text(PYTHON), record()["authenticationRootCertificatePem"])
        assert updated == canonical
    # An unknown flag value comes back as null, the array form of the lab as an object.
    document = '{"v0":[[],{"optional":[{"name":"A","details":{"type":"NEW"}}],"required":[]},{"v7":%s}]}' % (
        text(record()))
    updated = m.update_data_lab_enclave_specifications_serialized(
        document, text(DRIVER), text(PYTHON), record()["authenticationRootCertificatePem"])
    assert updated == text(lab({"v7": record()}, optional=[{"name": "A", "details": None}]))


READ_ERRORS = [
    ("", "EOF while parsing a value at line 1 column 0"),
    ('"v0"', "invalid type: unit variant, expected newtype variant"),
    ('{"v1":{}}', "unknown variant `v1`, expected `v0` at line 1 column 5"),
    ('{"v0":{"features":[],"compute":null}}', "missing field `provides` at line 1 column 36"),
    ('{"v0":{"provides":{"optional":[],"required":[]}}}', "missing field `features`"),
    ('{"v0":{"features":[],"features":[]}}', "duplicate field `features` at line 1 column 31"),
    ('{"v0":[[],{"optional":[],"required":[]}]}',
     "invalid length 2, expected struct DataLabV0 with 3 elements"),
    ('{"v0":5}', "invalid type: integer `5`, expected struct DataLabV0 at line 1 column 7"),
    ('{"v0":[[],{"optional":[],"required":[]},null]} x', "trailing characters at line 1 column 48"),
    ('{"v0":[[],{"optional":[],"required":[]},null],"v0":{}}', "expected value"),
]


@pytest.mark.parametrize("document,error", READ_ERRORS)
def test_document_reading_errors(document, error):
    for call, prefix in [
        (lambda d: m.get_data_lab_features_serialized(d), "Failed to get features for DataLab: "),
        (lambda d: m.compile_data_lab_serialized(d), "Failed to compile DataLab: "),
        (lambda d: m.update_data_lab_enclave_specifications_serialized(d, "", "", ""),
         "Failed to update DataLab: "),
    ]:
        with pytest.raises(OSError) as info:
            call(document)
        assert info.value.args[0].startswith(prefix + error), info.value.args[0]


def test_document_keys_in_any_order_and_trailing_blanks():
    document = ('{"v0":{"compute":null,"x":[1],"provides":{"optional":[],"required":[]},"features":["A"]}}'
                ' \t\r\n')
    assert m.get_data_lab_features_serialized(document) == ["A"]
    assert m.get_data_lab_features_serialized('{"v0":[[],{"optional":[],"required":[]},null]}') == []


NEW_DRIVER = {"id": "driver-2", "attestationProtoBase64": "AA==", "workerProtocol": 9}
NEW_PYTHON = {"id": "python-2", "attestationProtoBase64": "", "workerProtocol": 0}


@pytest.mark.parametrize("version", range(11))
def test_update_replaces_exactly_the_three_values_in_every_version(version):
    settings = {} if version < 7 else dict(dropInvalidRows=False)
    created = create(version, matchingIdHashingAlgorithm=None, hasDemographics=True, **settings)
    updated = json.loads(m.update_data_lab_enclave_specifications_serialized(
        text(created), text(NEW_DRIVER) + "\n ", text(NEW_PYTHON), "new certificate"))
    expected = json.loads(text(created))
    expected["v0"]["compute"][f"v{version}"].update(
        authenticationRootCertificatePem="new certificate",
        driverEnclaveSpecification=NEW_DRIVER, pythonEnclaveSpecification=NEW_PYTHON)
    assert updated == expected
    assert list(updated["v0"]["compute"][f"v{version}"]) == RECORD_KEYS


def test_update_reads_lab_driver_then_python():
    document = text(lab({"v8": record()}))
    unknown = text(lab(None))
    cases = [
        # A second value after the driver specification.
        ((document, text(DRIVER) + " {}", "{", ""), "trailing characters at line 1 column"),
        ((document, text({"id": "d", "attestationProtoBase64": ""}), "{", ""),
         "missing field `workerProtocol`"),
        ((document, text(DRIVER), "[1,2]", ""), "invalid type: integer `1`, expected a string"),
        # The unknown compute is found only once both specifications read.
        ((unknown, "nope", text(PYTHON), ""), "expected ident at line 1 column 2"),
        ((unknown, text(DRIVER), text(PYTHON), ""), UNKNOWN),
        (("[", text(DRIVER), text(PYTHON), ""), "expected value at line 1 column 1"),
        (('{"v0":[', text(DRIVER), text(PYTHON), ""), "EOF while parsing a list"),
    ]
    for arguments, error in cases:
        with pytest.raises(OSError) as info:
            m.update_data_lab_enclave_specifications_serialized(*arguments)
        assert info.value.args[0].startswith("Failed to update DataLab: " + error), info.value.args[0]


def test_update_stores_any_certificate_text_and_keeps_features_and_flags():
    document = lab({"v3": record(matchingIdHashingAlgorithm="SHA256_HEX")}, features=["B", "A", "B"],
                   optional=[dataset("MATCHING_DATA"), prop("P", "x")], required=[supported("S")])
    for certificate in ("", "not a certificate \u00e9"):
        updated = json.loads(m.update_data_lab_enclave_specifications_serialized(
            text(document), text(DRIVER), text(PYTHON), certificate))
        assert updated["v0"]["features"] == ["B", "A", "B"]
        assert updated["v0"]["provides"] == document["v0"]["provides"]
        assert updated["v0"]["compute"]["v3"]["authenticationRootCertificatePem"] == certificate
        assert updated["v0"]["compute"]["v3"]["matchingIdHashingAlgorithm"] == "SHA256_HEX"


@pytest.mark.parametrize("version", [0, 1, 2, 3])
def test_flags_a_version_does_not_have_are_ignored(version):
    # v0 and v1 have no segments flag (their labs always have segments);
    # none before v4 has the Spark flag.
    document = dict(form(version), hasSegments=False, forceSparkValidation=True)
    inner = json.loads(m.create_data_lab_serialized(text({f"v{version}": document})))["v0"]
    assert ("VALIDATE_SEGMENTS" in inner["features"]) == (version < 2)
    assert "FORCE_SPARK_VALIDATION" not in inner["features"]


@pytest.mark.parametrize("version", [4, 5, 6])
def test_spark_flag_of_v4_to_v6_defaults_to_false(version):
    # Left out of the object, or of the array's last position.
    for value in ({k: v for k, v in form(version).items() if k != "forceSparkValidation"},
                  list(form(version).values())[:12]):
        inner = json.loads(m.create_data_lab_serialized(text({f"v{version}": value})))["v0"]
        assert "FORCE_SPARK_VALIDATION" not in inner["features"]
        assert inner["compute"][f"v{version}"] == record()
    thirteen = list(form(version, forceSparkValidation=True).values())
    inner = json.loads(m.create_data_lab_serialized(text({f"v{version}": thirteen})))["v0"]
    assert inner["features"][-1] == "FORCE_SPARK_VALIDATION"


@pytest.mark.parametrize("version", range(11))
def test_every_created_lab_compiles(version):
    document = m.create_data_lab_serialized(text({f"v{version}": form(version, hasDemographics=True)}))
    assert m.compile_data_lab_serialized(document)[:1] != b""


def test_arguments_are_texts():
    with pytest.raises(TypeError):
        m.create_data_lab_serialized(b"{}")
    with pytest.raises(TypeError):
        m.update_data_lab_enclave_specifications_serialized("", "", "")
    assert m.get_data_lab_features_serialized(input=text(lab(None, features=["F"]))) == ["F"]
