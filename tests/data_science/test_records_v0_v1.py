"""The JSON forms of the v0/v1 node, participant and commit records, and the
matching configuration a matching node publishes, seen through the canonical
high-level text and the compiled room."""

import json

import pytest

import _tzr_py as m
from documents import configuration, interactive_room, matching, raw_leaf, sql, static_room, text

RAW = '{"id":"r","name":"R","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}}'
RAW2 = RAW.replace('"r"', '"r2"', 1)


def room_text(nodes_json, participants_json="[]"):
    document = text(static_room("v1", configuration([], [])))
    return document.replace('"nodes": []', '"nodes": [' + RAW + "," + nodes_json + "]").replace(
        '"participants": []', '"participants": ' + participants_json)


def written_nodes_and_participants(nodes_json, participants_json="[]"):
    output = m.compile_data_science_data_room(room_text(nodes_json, participants_json))
    high_level = output.high_level.decode()
    start = high_level.index('"participants":')
    end = high_level.index(',"enableDevelopment"')
    return high_level[start:end]


def node(kind_json):
    return '{"id":"x","name":"X","kind":%s}' % kind_json


def computation(tag, record_json):
    return node('{"computation":{"kind":{"%s":%s}}}' % (tag, record_json))


SCRIPT_HEAD = ('"staticContentSpecificationId":"static","scriptingSpecificationId":"python",'
               '"scriptingLanguage":"python","output":"o","mainScript":{"name":"m","content":"c"},'
               '"additionalScripts":[],"dependencies":[],"enableLogsOnError":true,"enableLogsOnSuccess":false')
SYNTH_HEAD = ('"staticContentSpecificationId":"static","synthSpecificationId":"synth","columns":%s,'
              '"dependency":"r","outputOriginalDataStatistics":true,"epsilon":%s,'
              '"enableLogsOnError":false,"enableLogsOnSuccess":true')
S3_REQUIRED = '"specificationId":"s3","endpoint":"e","credentialsDependencyId":"r","uploadDependencyId":"r"'
S3_WRITTEN = ('{"specificationId":"s3","endpoint":"e","region":"","credentialsDependencyId":"r",'
              '"uploadDependencyId":"r","s3Provider":"%s"}')


@pytest.mark.parametrize("given,written", [
    # Column formats: the one-key object form of a data type, the positional form.
    (node('{"leaf":{"isRequired":false,"kind":{"table":{"sqlSpecificationId":"sql","columns":['
          '{"name":"a","dataFormat":{"dataType":{"float":null},"isNullable":true}},'
          '{"name":"b","dataFormat":[false,"integer"]}]}}}}'),
     node('{"leaf":{"isRequired":false,"kind":{"table":{"sqlSpecificationId":"sql","columns":['
          '{"name":"a","dataFormat":{"isNullable":true,"dataType":"float"}},'
          '{"name":"b","dataFormat":{"isNullable":false,"dataType":"integer"}}]}}}}')),
    # A raw leaf's record drops its keys; the empty array is its positional form.
    (node('{"leaf":{"isRequired":true,"kind":{"raw":{"a":[1]}}}}'),
     node('{"leaf":{"isRequired":true,"kind":{"raw":{}}}}')),
    (node('{"leaf":{"isRequired":true,"kind":{"raw":[]}}}'),
     node('{"leaf":{"isRequired":true,"kind":{"raw":{}}}}')),
    # Keys in any order, unknown keys dropped; the node's positional form.
    ('{"kind":{"leaf":{"kind":{"raw":{}},"isRequired":true}},"description":"d","name":"X","id":"x"}',
     node('{"leaf":{"isRequired":true,"kind":{"raw":{}}}}')),
    ('["x","X",{"leaf":{"isRequired":true,"kind":{"raw":{}}}}]',
     node('{"leaf":{"isRequired":true,"kind":{"raw":{}}}}')),
    # SQL: a missing privacy filter is written as null; the positional form; i64 bounds.
    (computation("sql", '{"specificationId":"sql","statement":"s","dependencies":[]}'),
     computation("sql", '{"specificationId":"sql","statement":"s","privacyFilter":null,"dependencies":[]}')),
    (computation("sql", '["sql","s",[-9223372036854775808],[["t","r"]]]'),
     computation("sql", '{"specificationId":"sql","statement":"s","privacyFilter":'
                        '{"minimumRowsCount":-9223372036854775808},"dependencies":[{"tableName":"t","nodeId":"r"}]}')),
    # Scripting: the optional keys are left out when none; the ratio keeps a ".0";
    # the language in its one-key object form.
    (computation("scripting",
                 '{%s,"minimumContainerMemorySize":null,"extraChunkCacheSizeToAvailableMemoryRatio":1}'
                 % SCRIPT_HEAD),
     computation("scripting", '{%s,"extraChunkCacheSizeToAvailableMemoryRatio":1.0}' % SCRIPT_HEAD)),
    (computation("scripting", '{%s,"minimumContainerMemorySize":18446744073709551615,'
                              '"extraChunkCacheSizeToAvailableMemoryRatio":0.1}' % SCRIPT_HEAD),
     computation("scripting", '{%s,"minimumContainerMemorySize":18446744073709551615,'
                              '"extraChunkCacheSizeToAvailableMemoryRatio":0.1}' % SCRIPT_HEAD)),
    (computation("scripting", '["static","python",{"python":null},"o",["m","c"],[],[],true,false,null,null]'),
     computation("scripting", "{%s}" % SCRIPT_HEAD)),
    # Synthetic data: epsilon as an integer, a column without a name, the mask
    # type's object form, a column's positional form.
    (computation("syntheticData", "{%s}" % (SYNTH_HEAD % (
        '[{"index":-1,"shouldMaskColumn":false,"dataFormat":{"isNullable":true,"dataType":"string"},'
        '"maskType":{"email":null},"extra":null},[2,null,true,[true,"float"],"iban"]]', "1"))),
     computation("syntheticData", "{%s}" % (SYNTH_HEAD % (
         '[{"index":-1,"name":null,"shouldMaskColumn":false,"dataFormat":{"isNullable":true,"dataType":"string"},'
         '"maskType":"email"},{"index":2,"name":null,"shouldMaskColumn":true,'
         '"dataFormat":{"isNullable":true,"dataType":"float"},"maskType":"iban"}]', "1.0")))),
    (computation("syntheticData", "{%s}" % (SYNTH_HEAD % ("[]", "0.1"))),
     computation("syntheticData", "{%s}" % (SYNTH_HEAD % ("[]", "0.1")))),
    # S3 sink: region and provider default; the provider's object form; five positional values.
    (computation("s3Sink", "{%s}" % S3_REQUIRED), computation("s3Sink", S3_WRITTEN % "Aws")),
    (computation("s3Sink", '{%s,"s3Provider":{"Gcs":null},"extra":[1]}' % S3_REQUIRED),
     computation("s3Sink", S3_WRITTEN % "Gcs")),
    (computation("s3Sink", '["s3","e","","r","r"]'), computation("s3Sink", S3_WRITTEN % "Aws")),
    # Matching: the config text is kept as it stands.
    (computation("match", '["static","python","o",[],"{ \\"query\\" : {\\"var\\":\\"a.b\\"} }",true,false]'),
     computation("match", '{"staticContentSpecificationId":"static","specificationId":"python","output":"o",'
                          '"dependencies":[],"config":"{ \\"query\\" : {\\"var\\":\\"a.b\\"} }",'
                          '"enableLogsOnError":true,"enableLogsOnSuccess":false}')),
])
def test_node_forms_are_written_canonically(given, written):
    assert written_nodes_and_participants(given) == '"participants":[],"nodes":[%s,%s]' % (RAW, written)


@pytest.mark.parametrize("given,written", [
    ('[{"user":"u","permissions":[{"manager":{"nodeId":"r"}},{"manager":[]},{"analyst":["r"]}]}]',
     '[{"user":"u","permissions":[{"manager":{}},{"manager":{}},{"analyst":{"nodeId":"r"}}]}]'),
    ('[["u",[]]]', '[{"user":"u","permissions":[]}]'),
])
def test_participant_forms_are_written_canonically(given, written):
    expected = '"participants":%s,"nodes":[%s,%s]' % (written, RAW, RAW2)
    assert written_nodes_and_participants(RAW2, given) == expected


@pytest.mark.parametrize("nodes_json,participants_json,error", [
    (node('{"leaf":{"isRequired":true,"kind":{"table":{"sqlSpecificationId":"sql","columns":'
          '[{"name":"a","dataFormat":{"isNullable":true,"dataType":"Float"}}]}}}}'), "[]",
     "unknown variant `Float`, expected one of `integer`, `float`, `string`"),
    (node('{"leaf":{"isRequired":true,"kind":{"table":{"sqlSpecificationId":"sql","columns":'
          '[{"name":"a","dataFormat":[false]}]}}}}'), "[]",
     "invalid length 1, expected struct ColumnDataFormat with 2 elements"),
    (node('{"leaf":{"isRequired":true,"kind":{"raw":null}}}'), "[]",
     "invalid type: null, expected struct RawLeafNode"),
    (node('{"leaf":{"isRequired":true,"kind":"raw"}}'), "[]",
     "invalid type: unit variant, expected newtype variant"),
    (node('{"Leaf":{"isRequired":true,"kind":{"raw":{}}}}'), "[]",
     "unknown variant `Leaf`, expected `leaf` or `computation`"),
    ('["x","X"]', "[]", "invalid length 2, expected struct Node with 3 elements"),
    ('{"id":"x","id":"x","name":"X","kind":{"leaf":{"isRequired":true,"kind":{"raw":{}}}}}', "[]",
     "duplicate field `id`"),
    (computation("sqlite", "{}"), "[]",
     "unknown variant `sqlite`, expected one of `sql`, `scripting`, `syntheticData`, `s3Sink`, `match`"),
    (computation("sql", '{"specificationId":"sql","statement":"s","privacyFilter":null,"privacyFilter":null,'
                        '"dependencies":[]}'), "[]", "duplicate field `privacyFilter`"),
    (computation("sql", '{"specificationId":"sql","statement":"s","privacyFilter":{"minimumRowsCount":5e0},'
                        '"dependencies":[]}'), "[]", "invalid type: floating point `5.0`, expected i64"),
    (computation("sql", '{"specificationId":"sql","statement":"s","privacyFilter":'
                        '{"minimumRowsCount":9223372036854775808},"dependencies":[]}'), "[]",
     "invalid value: integer `9223372036854775808`, expected i64"),
    (computation("scripting", '["static","python","python","o",["m","c"],[],[],true,false]'), "[]",
     "invalid length 9, expected struct ScriptingComputationNode with 11 elements"),
    (computation("scripting", '{%s,"minimumContainerMemorySize":-1}' % SCRIPT_HEAD), "[]",
     "invalid value: integer `-1`, expected u64"),
    (computation("scripting", "{%s}" % SCRIPT_HEAD.replace('"python","output"', '"Python","output"')), "[]",
     "unknown variant `Python`, expected `python` or `r`"),
    (computation("syntheticData", '{"staticContentSpecificationId":"static","synthSpecificationId":"synth",'
                                  '"columns":[],"outputOriginalDataStatistics":true,'
                                  '"enableLogsOnError":false,"enableLogsOnSuccess":true}'), "[]",
     "missing field `dependency`"),
    (computation("syntheticData", "{%s}" % (SYNTH_HEAD % (
        '[{"index":1.0,"shouldMaskColumn":false,"dataFormat":[true,"string"],"maskType":"email"}]', "1"))),
     "[]",
     "invalid type: floating point `1.0`, expected i32"),
    (computation("syntheticData", "{%s}" % (SYNTH_HEAD % (
        '[{"index":1,"shouldMaskColumn":false,"dataFormat":[true,"string"]}]', "1"))), "[]",
     "missing field `maskType`"),
    (computation("s3Sink", '{%s,"region":null}' % S3_REQUIRED), "[]",
     "invalid type: null, expected a string"),
    (computation("s3Sink", '["s3","e"]'), "[]",
     "invalid length 3, expected struct S3SinkComputationNode with 6 elements"),
    (computation("s3Sink", '{%s,"s3Provider":"aws"}' % S3_REQUIRED), "[]",
     "unknown variant `aws`, expected `Aws` or `Gcs`"),
    (computation("match", '{"staticContentSpecificationId":"static","specificationId":"python","output":"o",'
                          '"dependencies":[],"config":{},"enableLogsOnError":true,"enableLogsOnSuccess":false}'),
     "[]", "invalid type: map, expected a string"),
    (RAW2, '[{"user":"u","permissions":["manager"]}]',
     "invalid type: unit variant, expected newtype variant"),
    (RAW2, '[{"user":"u","permissions":[{"owner":{}}]}]',
     "unknown variant `owner`, expected one of `dataOwner`, `analyst`, `manager`"),
    (RAW2, '[{"user":"u","permissions":[{"manager":null}]}]',
     "invalid type: null, expected struct ManagerPermission"),
])
def test_refused_forms_name_the_fault(nodes_json, participants_json, error):
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(room_text(nodes_json, participants_json))
    escaped = error.replace('"', '\\"')
    assert info.value.args[0].startswith('Failed to decode input: Error("%s", line: 1, column: ' % escaped)


def test_configuration_forms():
    head = ('{"id":"i","title":"t","description":"d","participants":[],"nodes":[],"enableDevelopment":false,'
            '"enclaveRootCertificatePem":"p","enclaveSpecifications":[]')
    canonical = head + ',"dcrSecretIdBase64":null}'
    for given in (head + "}", '["i","t","d",[],[],false,"p",[],null]'):
        output = m.compile_data_science_data_room('{"v0":{"static":%s}}' % given)
        assert output.high_level.decode() == '{"v0":{"static":%s}}' % canonical
    for given, error in [
        ('["i","t","d",[],[],false,"p",[]]',
         "invalid length 8, expected struct DataScienceDataRoomConfiguration with 9 elements"),
        (head + ',"dcrSecretIdBase64":null,"dcrSecretIdBase64":null}', "duplicate field `dcrSecretIdBase64`"),
        (head.replace('"title"', '"Title"') + "}", "missing field `title`"),
    ]:
        with pytest.raises(OSError) as info:
            m.compile_data_science_data_room('{"v0":{"static":%s}}' % given)
        assert info.value.args[0].startswith('Failed to decode input: Error("%s"' % error)


def test_commit_kind_forms():
    config = configuration([], [])
    commit = {"id": "c", "name": "n", "enclaveDataRoomId": "00", "historyPin": "00", "kind": None}
    add = '{"node":%s,"analysts":["a@x"],"enclaveSpecifications":[]}' % RAW

    def compile_with(kind_json):
        document = text(interactive_room("v0", config, [commit]))
        return m.compile_data_science_data_room(document.replace('"kind": null', '"kind": ' + kind_json))

    written = compile_with('{"addComputation":[%s,["a@x"],[]]}' % RAW).high_level.decode()
    assert '"kind":{"addComputation":%s}' % add in written
    assert '"kind":{"addComputation":%s}' % add in compile_with(
        '{"addComputation":%s}' % add.replace('"analysts"', '"zz":1,"analysts"')).high_level.decode()
    for kind_json, error in [
        ('"addComputation"', "invalid type: unit variant, expected newtype variant"),
        ('{"addComputation":%s,"x":1}' % add, "expected value"),
        ('{"removeComputation":{}}', "unknown variant `removeComputation`, expected `addComputation`"),
        ('{"addComputation":[%s,["a@x"]]}' % RAW,
         "invalid length 2, expected struct AddComputationCommit with 3 elements"),
    ]:
        with pytest.raises(OSError) as info:
            compile_with(kind_json)
        assert info.value.args[0].startswith('Failed to decode input: Error("%s"' % error)


def matching_config_of(config_text, dependencies=("t", "q")):
    """The matching configuration a matching node publishes, as its bytes."""
    nodes = [raw_leaf("t", "A"), sql("q", "B", "s", []),
             matching("mt", "M", list(dependencies), config=config_text)]
    output = m.compile_data_science_data_room(text(static_room("v1", configuration(nodes, []))))
    data = bytes(output.data_room)
    start = data.index(b'{"query":')
    end = data.index(b"]}", data.index(b'"dependency_paths":[', start)) + 2
    return data[start:end]


def nested_query(depth):
    """A config text whose deepest value sits `depth` arrays and objects down,
    the outer object included."""
    expression, level = '{"var":"a"}', 2
    if depth % 2:
        expression, level = '{"and":[]}', 3
    while level < depth:
        expression, level = '{"and":[%s]}' % expression, level + 2
    return '{"query":%s}' % expression


TAIL = b',"round":100,"epsilon":1,"sensitivity":10,"dependency_paths":["A","B"]}'


@pytest.mark.parametrize("config_text,query", [
    ('{ "query" : {"==": [{"var":"a.x"}, {"var":"b.y"}]}, "round": 5 }',
     b'{"==":[{"var":"a.x"},{"var":"b.y"}]}'),
    ('[{"==": [{"var":"a.x"}, {"var":"b.y"}]}]', b'{"==":[{"var":"a.x"},{"var":"b.y"}]}'),
    ('\t\r\n{"query":{"var":"a"},"dependency_paths":5,"zz":%s}\n ' % ("[" * 200 + "]" * 200), b'{"var":"a"}'),
    ('{"query":{"==":[{"var":"a"},{"var":"b"},{"var":"c"}]}}',
     b'{"==":[{"var":"a"},{"var":"b"},{"var":"c"}]}'),
    ('{"query":{"and":[]}}', b'{"and":[]}'),
    ('{"query":{"var":"a\\u0001\\"/\\u00e9"}}', '{"var":"a\\u0001\\"/\u00e9"}'.encode()),
])
def test_matching_configuration_keeps_only_the_query(config_text, query):
    assert matching_config_of(config_text) == b'{"query":' + query + TAIL


def test_matching_configuration_example_is_116_bytes():
    written = matching_config_of('{ "query" : {"==": [{"var":"a.x"}, {"var":"b.y"}]}, "round": 5 }')
    assert len(written) == 116
    assert matching_config_of('{"query":{"var":"a"}}', dependencies=()) == (
        b'{"query":{"var":"a"},"round":100,"epsilon":1,"sensitivity":10,"dependency_paths":[]}')


@pytest.mark.parametrize("config_text", [
    "[]", '[{"var":"a"},{"var":"b"}]', '{"round":1}', '{"query":{"var":"a"},"query":{"var":"a"}}',
    '{"query":"or"}', '{"query":{"or":[],"and":[]}}', '{"query":{"var":"a","x":1}}', '{"query":{}}',
    '{"query":{"var":1}}', '{"query":{"or":{}}}', '{"query":{"var":"a"}} {}', '{"query":{"var":"a"}}}',
    '\f{"query":{"var":"a"}}', nested_query(128),
])
def test_unreadable_matching_configurations(config_text):
    with pytest.raises(OSError) as info:
        matching_config_of(config_text)
    assert info.value.args == ("Failed to compile: Failed to deserialise Match node config",)


def test_matching_configuration_nesting_limit():
    assert matching_config_of(nested_query(127)).startswith(b'{"query":{"and":[{"and":[')
    assert json.loads(matching_config_of(nested_query(126)))["round"] == 100
