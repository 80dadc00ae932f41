"""`key in obj` for every class indexed by name: answered by the name, as a
mapping answers, never by walking what iteration yields."""

from types import SimpleNamespace

import pytest

from vexa_model import (
    PyConstraintCollection,
    PyEnvironment,
    PyIfElsePass,
    PyModel,
    PyModelMetadata,
    PyPassManager,
    PyPipeline,
    PySense,
    PySolution,
    PyVariable,
    PyVtype,
)


def model_with_c1():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    model = PyModel("m", PySense.Min, env)
    model.objective = x
    model.add_constraint(x <= 1, "c1")
    return model, x


def own_collection():
    model, _ = model_with_c1()
    collection = PyConstraintCollection()
    collection.add_constraint(model.constraints["c1"], "c1")
    return collection, ["c1"], ["c2", 1, None, b"c1"]


def model_view():
    model, x = model_with_c1()
    # Iterating the view yields ("c1", constraint) pairs: none of them is a key.
    return model.constraints, ["c1"], ["c0", 1, None, x, ("c1", model.constraints["c1"])]


def cache():
    model, _ = model_with_c1()
    branch = PyIfElsePass([], lambda cache: True, PyPipeline([]), PyPipeline([]), name="branch")
    return PyPassManager([branch]).run(model).cache, ["branch"], ["max-bias", 1, None]


def sample_view():
    env = PyEnvironment()
    x, y = (PyVariable(name, PyVtype.Binary, env=env) for name in ("x", "y"))
    solution = PySolution([{"x": 1, "y": 0}], None, None, None, None, None, None, None, None, env, None, None)
    z = PyVariable("z", PyVtype.Binary, env=env)  # in the environment, not in the solution
    # What `sample[key]` takes: positions, names and variables, none of its values.
    present = ["x", "y", x, SimpleNamespace(_v=y), 0, 1, True]
    absent = ["z", z, SimpleNamespace(_v="x"), SimpleNamespace(_v=None), 2, -1, 1.0, object()]
    return solution.samples[0], present, absent


def metadata():
    metadata = PyModelMetadata()
    metadata["a"] = 0
    return metadata, ["a"], ["b"]


# The object, keys it holds, keys it does not.
INDEXED_BY_NAME = {
    "PyConstraintCollection": own_collection,
    "model.constraints": model_view,
    "PyAnalysisCache": cache,
    "PySampleView": sample_view,
    "PyModelMetadata": metadata,
}


@pytest.mark.parametrize("label", INDEXED_BY_NAME)
def test_in_answers_by_key(label):
    obj, present, absent = INDEXED_BY_NAME[label]()
    assert obj[present[0]] is not None
    for key in present:
        assert key in obj, key
    for key in absent:
        assert key not in obj, key


def test_in_reads_the_model_through_its_view():
    model, _ = model_with_c1()
    view = model.constraints
    model.constraints.remove("c1")
    assert "c1" not in view


def test_metadata_in_refuses_a_key_that_is_no_str():
    with pytest.raises(TypeError, match="argument 'key'"):
        1 in PyModelMetadata()  # noqa: B015
