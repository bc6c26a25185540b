"""What the request tests of the media room kinds (media insights, audience
builder, lookalike) share: the ids every request names, the datasets that
are published and unpublished by leaf, and the driver requests each kind of
request must compile to, built with the standard protobuf runtime."""

import json

from zel_helpers import expected_request

ROOM, HASH, KEY, SCOPE = "00Ab", "DEADbeef", "0102030405", "ff00"
EMPTY_AUTH = b"\x00"

# The leaf each dataset kind of the media insights and lookalike rooms is
# published to and removed from.
PUBLISH_LEAVES = {
    "publishAdvertiserDataset": "audiences",
    "publishPublisherUsersDataset": "matching",
    "publishDemographicsDataset": "demographics",
    "publishSegmentsDataset": "segments",
    "publishEmbeddingsDataset": "embeddings",
    "publishActivatedAudiencesConfig": "activated_audiences.json",
}
UNPUBLISH_LEAVES = {
    "unpublishPublisherUsersDataset": "matching",
    "unpublishAdvertiserDataset": "audiences",
    "unpublishDemographicsDataset": "demographics",
    "unpublishEmbeddingsDataset": "embeddings",
    "unpublishSegmentsDataset": "segments",
    "unpublishActivatedAudiencesConfig": "activated_audiences.json",
}


def request(kind, **payload):
    return json.dumps({kind: payload})


def room_id_requests(zel):
    """(request text, expected bytes) of the kinds that name the room alone."""
    def room_id(m):
        m.data_room_id = bytes.fromhex(ROOM)

    return [(request("retrieveDataRoom", dataRoomIdHex=ROOM),
             expected_request(zel, RetrieveDataRoomRequest=room_id)),
            (request("retrievePublishedDatasets", dataRoomIdHex=ROOM),
             expected_request(zel, RetrievePublishedDatasetsRequest=room_id))]


def unpublished(zel, leaf):
    """The driver request that removes the dataset of `leaf` from the room."""
    def fill(m):
        m.data_room_id = bytes.fromhex(ROOM)
        m.leaf_id = leaf

    return expected_request(zel, RemovePublishedDatasetRequest=fill)


def published(zel, leaf):
    """The driver request that publishes dataset HASH with KEY to `leaf` in
    scope SCOPE."""
    def fill(m):
        m.dataset_hash = bytes.fromhex(HASH)
        m.data_room_id = bytes.fromhex(ROOM)
        m.leaf_id = leaf
        m.encryption_key = bytes.fromhex(KEY)
        m.scope_id = bytes.fromhex(SCOPE)

    return expected_request(zel, PublishDatasetToDataRoomRequest=fill)


def publish_dataset_request(kind):
    return request(kind, dataRoomIdHex=ROOM, datasetHashHex=HASH, encryptionKeyHex=KEY,
                   scopeIdHex=SCOPE)


def computed(zel, node, parameters=()):
    """The driver request that runs `node` in scope SCOPE with the
    (file name, text) `parameters`, in their order."""
    def fill(m):
        m.data_room_id = bytes.fromhex(ROOM)
        m.compute_node_ids.append(node)
        m.scope_id = bytes.fromhex(SCOPE)
        for name, text in parameters:
            m.parameters[name] = text

    return expected_request(zel, ExecuteComputeRequest=fill)
