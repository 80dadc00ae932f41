"""The flow a user writes with dimod, through the glue of the example file:
pipeline -> BQM arrays -> dimod -> samples -> backwards, checked against the
brute-force optimum of the constrained model."""

import importlib.util
import itertools
import pathlib
import runpy

import numpy as np
import pytest

from vexa_model import PyEnvironment, PyModel, PySense, PySolution, PyVtype

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "solve_with_dimod.py"


@pytest.fixture
def example(peer):
    peer("dimod")
    spec = importlib.util.spec_from_file_location("solve_with_dimod", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def brute_force_optimum(model):
    """The best objective value over every feasible assignment of the model's variables."""
    variables = [v for v in model.environment.variables() if v.vtype != PyVtype.InvertedBinary]
    ranges = []
    for v in variables:
        if v.vtype == PyVtype.Spin:
            ranges.append([-1, 1])
        elif v.vtype == PyVtype.Binary:
            ranges.append([0, 1])
        else:
            ranges.append(range(int(v.bounds.lower), int(v.bounds.upper) + 1))
    grid = np.array(list(itertools.product(*ranges)), dtype=np.int16)
    every = model.evaluate(PySolution.from_arrays(grid, [v.name for v in variables], None, model, None, None, None,
                                                  None, None))
    feasible = [result.obj_value for result in every if result.feasible]
    return max(feasible) if model.sense == PySense.Max else min(feasible)


def production_plan(example):
    return example.production_plan()


def assignment():
    """Three workers to three jobs, each exactly once; a spare variable nothing uses."""
    model = PyModel("assignment", PySense.Min, PyEnvironment())
    cost = [[4, 2, 5], [3, 6, 1], [2, 4, 3]]
    x = [[model.add_variable(f"x{w}{j}", PyVtype.Binary) for j in range(3)] for w in range(3)]
    model.add_variable("spare", PyVtype.Binary)
    model.objective = sum(cost[w][j] * x[w][j] for w in range(3) for j in range(3))
    for w in range(3):
        model.add_constraint(sum(x[w]) == 1, f"worker{w}")
        model.add_constraint(sum(x[v][w] for v in range(3)) == 1, f"job{w}")
    return model


def spins_and_inverted():
    """Spins, an inverted binary and an inequality."""
    model = PyModel("mixed", PySense.Max, PyEnvironment())
    s, t = (model.add_variable(name, PyVtype.Spin) for name in ("s", "t"))
    a, b = (model.add_variable(name, PyVtype.Binary) for name in ("a", "b"))
    n = model.add_variable("n", PyVtype.Integer, 0, 2)
    model.objective = 2 * s * t - s + 3 * ~a + 2 * a * b + n
    model.add_constraint(a + b + n <= 2, "cap")
    return model


@pytest.mark.parametrize("make, penalty", [
    (production_plan, 20.0),
    (lambda example: assignment(), 10.0),
    (lambda example: spins_and_inverted(), 10.0),
], ids=["integers-max", "assignment-min", "spins-inverted"])
def test_the_best_dimod_sample_mapped_back_is_the_optimum(example, make, penalty):
    model = make(example)
    result = example.solve(model, penalty)
    best = result.best()
    assert best and all(view.feasible for view in best)
    assert {view.obj_value for view in best} == {brute_force_optimum(model)}


def test_the_example_runs(example, capsys):
    runpy.run_path(str(EXAMPLE), run_name="__main__")
    out = capsys.readouterr().out
    assert "best: {'chairs': 2, 'tables': 2, 'shelves': 0} objective 22.0" in out


def test_a_missing_peer_skips_or_under_ci_fails(peer, monkeypatch):
    monkeypatch.delenv("VX_REQUIRE_PEERS", raising=False)
    with pytest.raises(pytest.skip.Exception, match="no_such_peer cannot be imported"):
        peer("no_such_peer")
    monkeypatch.setenv("VX_REQUIRE_PEERS", "1")
    with pytest.raises(pytest.fail.Exception, match="no_such_peer cannot be imported and VX_REQUIRE_PEERS is set"):
        peer("no_such_peer")
