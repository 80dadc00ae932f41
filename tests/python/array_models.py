"""Helpers for the QUBO and binary quadratic model translator tests: models
over fresh environments, their terms by name, and energies of the array forms."""

import itertools
import random

import pytest

from vexa_model import (
    PyEnvironment,
    PyModel,
    PyModelNotQuadraticError,
    PyModelNotUnconstrainedError,
    PyModelSenseNotMinimizeError,
    PySense,
    PyVariable,
    PyVtype,
)


def model_of(objective_of, vtypes, sense=PySense.Min, name="m"):
    """A model over fresh variables v0, v1, ... of the given types whose
    objective is objective_of(variables)."""
    env = PyEnvironment()
    variables = [PyVariable(f"v{i}", t, env=env) for i, t in enumerate(vtypes)]
    model = PyModel(name, sense, env)
    model.set_objective(objective_of(variables))
    return model, variables


def terms(expression):
    """(offset, {name: bias}, {(name, name): bias}) of an expression."""
    linear = {v.name: b for v, b in expression.linear_items()}
    quadratic = {(a.name, b.name): b_ for a, b, b_ in expression.quadratic_items()}
    return expression.get_offset(), linear, quadratic


def matrix_energy(matrix, offset, values):
    n = len(values)
    energy = offset
    for i in range(n):
        energy += matrix[i][i] * values[i]
        for j in range(n):
            if i != j:
                energy += matrix[i][j] * values[i] * values[j]
    return energy


def bqm_energy(bqm, values):
    offset, linear, quads, rows, cols, _, _ = bqm
    energy = offset + sum(b * v for b, v in zip(linear, values))
    return energy + sum(b * values[r] * values[c] for b, r, c in zip(quads, rows, cols))


def samples(n, vtype, count=40, seed=5):
    """Every assignment for small n, else `count` random ones."""
    low = -1 if vtype == PyVtype.Spin else 0
    if n <= 8:
        return [list(s) for s in itertools.product([low, 1], repeat=n)]
    rng = random.Random(seed)
    return [[rng.choice([low, 1]) for _ in range(n)] for _ in range(count)]


def random_objective(variables, seed):
    """A quadratic objective with small integer biases, so energies are exact."""
    rng = random.Random(seed)
    objective = float(rng.randint(-4, 4))
    for i, a in enumerate(variables):
        if rng.random() < 0.6:
            objective = objective + rng.randint(-4, 4) * a
        for b in variables[i + 1 :]:
            if rng.random() < 0.5:
                objective = objective + rng.randint(-4, 4) * a * b
    return objective


# Models neither translator writes: (objective_of, vtypes, sense, constrained,
# error, message), in the order the checks run.
REFUSED_BY_BOTH = [
    (lambda v: v[0] * v[1] * v[2], [PyVtype.Binary] * 3, PySense.Max, True, PyModelNotQuadraticError,
     "^the model is not linear or quadratic$"),
    (lambda v: v[0] * v[1], [PyVtype.Binary] * 3, PySense.Max, True, PyModelNotUnconstrainedError,
     "^the model is not unconstrained$"),
    (lambda v: v[0] * v[1], [PyVtype.Binary] * 3, PySense.Max, False, PyModelSenseNotMinimizeError,
     "^the model's sense is not Minimize$"),
]


def assert_refused(from_vx, objective_of, vtypes, sense, constrained, error, message):
    """from_vx raises on the model, and the failed call releases it."""
    model, variables = model_of(objective_of, vtypes, sense)
    if constrained:
        model.add_constraint(variables[0] + variables[1] <= 1)
    with pytest.raises(error, match=message):
        from_vx(model)
    model.name = "still writable"
