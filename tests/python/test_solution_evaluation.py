import numpy as np
import pytest

from vexa_model import PyBounds, PyConstraintCollection, PyEnvironment, PyModel, PySense, PySolution
from vexa_model import PyVariable, PyVtype, _vx

B, I, R = PyVtype.Binary, PyVtype.Integer, PyVtype.Real


def from_dicts(data, env=None, model=None):
    return PySolution.from_dicts(data, env, model, None, None, None, None, None)


@pytest.fixture
def knapsack():
    env = PyEnvironment()
    x = PyVariable("x", B, env=env)
    y = PyVariable("y", B, env=env)
    n = PyVariable("n", I, PyBounds(0, 10), env=env)
    model = PyModel("k", PySense.Max, env)
    model.objective = 3 * x * y + 2 * n - 1
    model.add_constraint(x + y <= 1, "one")
    model.add_constraint(n - 2 * x == 0, "tie")
    return env, x, y, n, model


def test_model_evaluate(knapsack):
    env, x, y, n, model = knapsack
    samples = from_dicts([{"x": 1, "y": 0, "n": 2}, {"x": 1, "y": 1, "n": 1}, {"x": 0, "y": 0, "n": 11}], env=env)
    evaluated = model.evaluate(samples)
    assert evaluated is not samples and samples.obj_values is None
    assert list(evaluated.obj_values) == [3.0, 4.0, 21.0]
    assert [r.feasible for r in evaluated] == [True, False, False]
    assert [r.constraints for r in evaluated] == [{"one": True, "tie": True}, {"one": False, "tie": False},
                                                  {"one": True, "tie": False}]
    assert evaluated[2].variable_bounds == {"x": True, "y": True, "n": False}
    assert str(evaluated) == (
        "x y  n │ feas raw  obj count\n"
        "1 0  2 │    t   ?  3.0     1\n"
        "1 1  1 │    f   ?  4.0     1\n"
        "0 0 11 │    f   ? 21.0     1\n\n"
        "Total samples: 3\nUnique samples: 3\nTotal variables: 3")
    assert model.evaluate(samples) == evaluated
    with pytest.raises(_vx.PyEvaluationError) as info:
        model.evaluate(from_dicts([{"x": 1, "y": 0}], env=env))
    assert str(info.value) == "error in evaluation: variable 'n' is not contained in sample"
    with pytest.raises(TypeError, match="^argument 'solution': Expected \\(Py\\)Solution$"):
        model.evaluate({"x": 1})


def test_model_evaluate_sample_and_violations(knapsack):
    env, x, y, n, model = knapsack
    samples = from_dicts([{"x": 1, "y": 0, "n": 2}, {"x": 1, "y": 1, "n": 2}], env=env)
    result = model.evaluate_sample(samples[1].sample)
    assert result.obj_value == 6.0 and result.feasible is False
    assert len(model.violated_constraints(samples[0].sample)) == 0
    violated = model.violated_constraints(samples[1].sample)
    assert isinstance(violated, PyConstraintCollection)
    assert [key for key, _ in violated] == ["one"]
    violated.add_constraint(x <= 1, "more")
    assert model.num_constraints == 2
    for method in (model.evaluate_sample, model.violated_constraints):
        with pytest.raises(TypeError, match="^argument 'sample': "):
            method({"x": 1, "y": 0, "n": 2})


def test_expression_evaluate(knapsack):
    env, x, y, n, model = knapsack
    ~x
    e = 3 * x * y + 2 * n - 1 + (~x) * 5
    samples = from_dicts([{"x": 1, "y": 0, "n": 2}, {"x": 0, "y": 1, "n": 1}], env=env)
    values = e.evaluate(samples)
    assert values.dtype == np.float64 and list(values) == [3.0, 6.0]
    assert e.evaluate_sample(samples[1].sample) == 6.0
    assert model.objective.evaluate(samples).tolist() == [3.0, 1.0]
    assert e.evaluate(PySolution([], None, None, None, None, None, None, None, None, None, None, None)).shape == (0,)
    with pytest.raises(_vx.PyVariableNotExistingError, match="^variable does not exist: n$"):
        e.evaluate(from_dicts([{"x": 1, "y": 0}], env=env))
    with pytest.raises(_vx.PyVariableNotExistingError, match="^variable does not exist: n$"):
        x.__mul__(1.0).evaluate_sample(from_dicts([{"x": 1, "y": 0}], env=env)[0].sample)
    with pytest.raises(TypeError, match="^argument 'sol': Expected \\(Py\\)Solution$"):
        e.evaluate([1])


def test_evaluation_in_blocks_matches_one_by_one(knapsack):
    env, x, y, n, model = knapsack
    rng = np.random.default_rng(3)
    data = rng.integers(0, 2, size=(1000, 3)).astype(np.float64)
    data[:, 2] = rng.integers(0, 10, size=1000)
    samples = PySolution.from_arrays(data, ["x", "y", "n"], env, None, None, None, None, None, None)
    values = model.objective.evaluate(samples)
    one_by_one = [model.objective.evaluate_sample(v.sample) for v in samples]
    assert values.tolist() == one_by_one
