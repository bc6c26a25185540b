"""The HOWSO lookalike model of the vx_media_dcr package: a trained model
scores as often as it is asked, and its trainee leaves the engine with it."""

import gc
import importlib
import importlib.util

import numpy as np
import pandas as pd
import pytest

from media_fixtures import needs_spark

pytestmark = [
    needs_spark,
    pytest.mark.skipif(importlib.util.find_spec("howso") is None, reason="the Howso engine is not installed"),
    pytest.mark.filterwarnings("ignore::UserWarning"),
]


@pytest.fixture
def train(vx):
    """Trains a model whose label follows the first of two features. A
    factory, so that a test holds the only reference to its model."""
    scoring = importlib.import_module("vx_media_dcr.common.models")

    def trained():
        x = np.random.default_rng(7).random((200, 2))
        training = pd.DataFrame({"f0": x[:, 0], "f1": x[:, 1], "seed": (x[:, 0] > 0.5).astype(np.int64)})
        return scoring._HowsoModel(training, ["f0", "f1"], "seed")

    return trained


def test_a_model_scores_twice_alike(train):
    model = train()
    rows = np.array([[0.95, 0.1], [0.05, 0.9], [0.8, 0.5], [0.2, 0.2]])
    first = model.predict_proba(rows)
    second = model.predict_proba(rows)
    assert first.shape == (4,) and ((first >= 0) & (first <= 1)).all()
    assert first[0] > first[1] and first[2] > first[3]
    np.testing.assert_array_equal(first, second)
    # A different batch after those two still scores.
    assert model.predict_proba(rows[:1]).tolist() == first[:1].tolist()


def test_the_trainee_goes_with_its_model(train):
    model = train()
    model.predict_proba(np.array([[0.5, 0.5]]))
    client, trainee_id = model._trainee.client, model._trainee.id
    assert trainee_id in [t["id"] for t in client.query_trainees()]
    del model
    gc.collect()
    assert trainee_id not in [t["id"] for t in client.query_trainees()]
