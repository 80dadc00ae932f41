import itertools
import re
import math

import pytest

from vexa_model import (
    PyActionType,
    PyAnalysisCache,
    PyBinarySpinPass,
    PyChangeSensePass,
    PyCheckModelSpecsAnalysis,
    PyEnvironment,
    PyEqualityConstraintsToQuadraticPenaltyPass,
    PyGeToLeConstraintsPass,
    PyIntegerToBinaryPass,
    PyLeToEqConstraintsPass,
    PyMaxBiasAnalysis,
    PyMinValueForConstraintsAnalysis,
    PyModel,
    PyModelSpecs,
    PyPassManager,
    PyPipeline,
    PySense,
    PySolution,
    PySpecsAnalysis,
    PyToBinaryMinimizationPipeline,
    PyToUnconstrainedBinaryPipeline,
    PyVtype,
)
import vexa_model._vx as _vx

TRANSFORMATIONS = [
    (PyChangeSensePass(PySense.Min), "change-sense", [], ["specs"]),
    (PyGeToLeConstraintsPass(), "ge-to-le-constraints", [], ["specs"]),
    (PyLeToEqConstraintsPass(), "le-to-eq-constraints", ["min-value-for-constraint"],
     ["specs", "min-value-for-constraint"]),
    (PyIntegerToBinaryPass(), "integer-to-binary", [], ["specs"]),
    (PyBinarySpinPass(PyVtype.Binary, None), "binary-spin", [], []),
    (PyEqualityConstraintsToQuadraticPenaltyPass(1.0), "equality-constraints-to-quadratic-penalty", ["max-bias"],
     ["specs"]),
]
ANALYSES = [
    (PyMaxBiasAnalysis(), "max-bias"),
    (PyMinValueForConstraintsAnalysis(), "min-value-for-constraint"),
    (PySpecsAnalysis(), "specs"),
    (PyCheckModelSpecsAnalysis(PyModelSpecs(None, None, None, None, None, None)), "check-specs"),
]


def test_class_table():
    for p, name, requires, invalidates in TRANSFORMATIONS:
        assert (p.name, p.requires, p.invalidates) == (name, requires, invalidates)
        assert p.requires is not p.requires
    for p, name in ANALYSES:
        assert (p.name, p.requires) == (name, [])
    for cls in [type(p) for p, *_ in TRANSFORMATIONS + ANALYSES] + [PyToBinaryMinimizationPipeline,
                                                                   PyToUnconstrainedBinaryPipeline]:
        assert cls.__module__ == "builtins"
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    for cls in (PyToBinaryMinimizationPipeline, PyToUnconstrainedBinaryPipeline):
        with pytest.raises(TypeError):
            cls()


def test_argument_errors():
    with pytest.raises(TypeError, match="sense"):
        PyChangeSensePass("Min")
    with pytest.raises(TypeError):
        PyBinarySpinPass(PyVtype.Binary)
    with pytest.raises(TypeError, match="prefix"):
        PyBinarySpinPass(PyVtype.Binary, 3)
    for scaling in (-1.0, math.nan, 3):
        PyEqualityConstraintsToQuadraticPenaltyPass(scaling)
    model = PyModel("m", PySense.Min, PyEnvironment())

    class Carrier:
        _m = model

    with pytest.raises(TypeError, match="model"):
        PyGeToLeConstraintsPass().run(Carrier(), PyAnalysisCache())
    with pytest.raises(TypeError, match="cache"):
        PyGeToLeConstraintsPass().run(model, None)
    with pytest.raises(TypeError, match="cache"):
        PyMaxBiasAnalysis().run(model, None)


@pytest.fixture
def model():
    m = PyModel("m", PySense.Max, PyEnvironment())
    x = m.add_variable("x", PyVtype.Binary)
    y = m.add_variable("y", PyVtype.Binary)
    m.objective = 2 * x - 3 * y + 1
    m.add_constraint(x + y >= 1, "c1")
    return m


def test_transformation_runs_leave_inputs_alone(model):
    cache = PyAnalysisCache()
    outcome = PyChangeSensePass(PySense.Min).run(model, cache)
    assert outcome.action == PyActionType.DidTransform and outcome.analysis is None
    assert outcome.model.sense == PySense.Min and model.sense == PySense.Max
    assert str(outcome.model.objective) == "-2 x + 3 y - 1"
    assert PyChangeSensePass(PySense.Max).run(model, cache).action == PyActionType.DidNothing

    outcome = PyGeToLeConstraintsPass().run(model, cache)
    assert outcome.action == PyActionType.DidTransform

    with pytest.raises(_vx.PyTransformationPassError,
                       match="^error in Transformation pass 'binary-spin': Vtype 'Real' not supported.$"):
        PyBinarySpinPass(PyVtype.Real, None).run(model, cache)
    with pytest.raises(_vx.PyVexaModelError, match="required cache does not exist or is malformed."):
        PyLeToEqConstraintsPass().run(PyModel("e", PySense.Min, PyEnvironment()), cache)
    with pytest.raises(_vx.PyVexaModelError, match="expected cache entry 'max-bias' missing"):
        PyEqualityConstraintsToQuadraticPenaltyPass(1.0).run(PyModel("e", PySense.Min, PyEnvironment()), cache)

    unbounded = PyModel("u", PySense.Min, PyEnvironment())
    unbounded.objective = unbounded.add_variable("n", PyVtype.Integer) * 1
    with pytest.raises(_vx.PyVexaModelError, match="Integer variable 'n' cannot be unbounded at upper for this pass."):
        PyIntegerToBinaryPass().run(unbounded, cache)


def test_backwards_copies_and_maps(model):
    solution = PySolution([{"x": 1, "y": 0}], [1], None, [2.5], None, None, None, None, PySense.Min,
                          model.environment, None, None)
    back = PyChangeSensePass(PySense.Min).backwards(solution, PyAnalysisCache())
    assert list(back.obj_values) == [-2.5] and back.sense == PySense.Max
    assert list(solution.obj_values) == [2.5]
    for p in (PyIntegerToBinaryPass(), PyBinarySpinPass(PyVtype.Binary, None), PyLeToEqConstraintsPass()):
        copy = p.backwards(solution, PyAnalysisCache())
        assert copy is not solution and copy.variable_names == solution.variable_names


def test_analyses(model):
    cache = PyAnalysisCache()
    assert PyMaxBiasAnalysis().run(model, cache).val == 3.0
    assert PyMinValueForConstraintsAnalysis().run(model, cache).vals == {"c1": 0.0}
    specs = PySpecsAnalysis().run(model, cache)
    assert isinstance(specs, PyModelSpecs) and specs is not PySpecsAnalysis().run(model, cache)
    assert PyCheckModelSpecsAnalysis(PyModelSpecs(None, None, None, None, None, None)).run(model, cache) is None
    with pytest.raises(_vx.PyAnalysisPassError,
                       match="^error in Analysis pass 'check-specs': model specs do not match the requirements: "
                             "sense Maximize, required Minimize$"):
        PyCheckModelSpecsAnalysis(PyModelSpecs(PySense.Min, None, None, None, None, None)).run(model, cache)


def test_predefined_pipelines():
    first = PyToBinaryMinimizationPipeline.create()
    assert type(first) is PyPipeline
    assert (len(first), first.name, first.requires) == (4, "to-binary-minimization", [])
    assert first.satisfies == {"check-specs", "change-sense", "binary-spin", "integer-to-binary"}
    assert str(first) == ("🛢️ to-binary-minimization\n  🔎 check-specs\n  ⚙️ change-sense\n  ⚙️ binary-spin\n"
                          "  ⚙️ integer-to-binary")
    second = PyToUnconstrainedBinaryPipeline.create(penalty_factor=3)
    assert (len(second), second.name, second.requires) == (10, "constrained-to-unconstrained", [])
    assert second.satisfies == {"check-specs", "binary-spin", "change-sense", "ge-to-le-constraints",
                                "le-to-eq-constraints", "integer-to-binary", "max-bias",
                                "equality-constraints-to-quadratic-penalty"}
    with pytest.raises(TypeError, match="penalty_factor"):
        PyToUnconstrainedBinaryPipeline.create("3")
    with pytest.raises(TypeError):
        PyToUnconstrainedBinaryPipeline.create()
    with pytest.raises(TypeError, match="AnalysisPass"):
        first.passes


def test_knapsack_through_the_unconstrained_pipeline():
    m = PyModel("knapsack", PySense.Max, PyEnvironment())
    a = m.add_variable("a", PyVtype.Integer, 0, 3)
    b = m.add_variable("b", PyVtype.Integer, -1, 2)
    s = m.add_variable("s", PyVtype.Spin)
    m.objective = 3 * a + 2 * b - s
    m.add_constraint(2 * a + 3 * b + s <= 6, "weight")
    m.add_constraint(a - b >= -1, "order")

    best = max(
        (3 * va + 2 * vb - vs, (va, vb, vs))
        for va, vb, vs in itertools.product(range(0, 4), range(-1, 3), (-1, 1))
        if 2 * va + 3 * vb + vs <= 6 and va - vb >= -1
    )

    manager = PyPassManager([PyToUnconstrainedBinaryPipeline.create(10.0)])
    ir = manager.run(m)
    names = [v.name for v in ir.model.variables()]
    assert len(ir.model.constraints) == 0 and ir.model.sense == PySense.Min
    optimum = None
    for bits in range(2 ** len(names)):
        values = {n: (bits >> i) & 1 for i, n in enumerate(names)}
        energy = ir.model.objective.evaluate_sample(values)
        if optimum is None or energy < optimum[0]:
            optimum = (energy, values)
    found = PySolution([optimum[1]], [1], None, [optimum[0]], None, None, None, None, PySense.Min,
                       ir.model.environment, None, None)
    mapped = manager.backwards(found, ir)
    assert sorted(mapped.variable_names) == ["a", "b", "s"]
    assert mapped.feasibility_ratio() == 1.0
    assert list(mapped.obj_values) == [best[0]]


def brute_force_energy(model):
    """The lowest objective of a model over binaries and its assignment."""
    names = [v.name for v in model.variables()]
    optimum = None
    for bits in range(2 ** len(names)):
        values = {n: (bits >> i) & 1 for i, n in enumerate(names)}
        energy = model.objective.evaluate_sample(values)
        if optimum is None or energy < optimum[0]:
            optimum = (energy, values)
    return optimum


def test_constraint_names_a_variable_may_not_bear_go_through_the_unconstrained_pipeline():
    m = PyModel("names", PySense.Max, PyEnvironment())
    x = [m.add_variable(f"x{i}", PyVtype.Binary) for i in range(3)]
    m.objective = 3 * x[0] + 2 * x[1] + 2 * x[2]
    m.add_constraint(x[0] + x[1] <= 1, "c-1")
    m.add_constraint(x[1] + x[2] <= 1, "c_1")  # its slack's name is taken by the one of "c-1"
    m.add_constraint(x[0] + x[2] <= 1, "cap 2")
    m.add_constraint(x[0] + x[1] + x[2] >= 1, "x[3]")
    m.add_constraint(x[2] <= 1, "Ä0")

    manager = PyPassManager([PyToUnconstrainedBinaryPipeline.create(10.0)])
    ir = manager.run(m)
    names = {v.name for v in ir.model.variables()}
    assert {"slack_c_1_b0", "slack_cap_2_b0", "slack_x_3__b0", "slack_x_3__b1", "slack__0_b0"} <= names
    assert len([n for n in names if n.startswith("slack_c_1_") and n != "slack_c_1_b0"]) == 1

    energy, values = brute_force_energy(ir.model)
    found = PySolution([values], [1], None, [energy], None, None, None, None, PySense.Min, ir.model.environment,
                       None, None)
    mapped = manager.backwards(found, ir)
    assert sorted(mapped.variable_names) == ["x0", "x1", "x2"]
    assert [mapped.samples[0][n] for n in ("x0", "x1", "x2")] == [1, 0, 0]
    assert mapped.feasibility_ratio() == 1.0 and list(mapped.obj_values) == [3.0]


@pytest.mark.parametrize(
    "pipeline, build, unmet",
    [
        (PyToBinaryMinimizationPipeline.create, lambda m, x: m.add_variable("r", PyVtype.Real) + x,
         "variable types present but not allowed: Real (allowed: Binary | Spin | Integer)"),
        (lambda: PyToUnconstrainedBinaryPipeline.create(1.0),
         lambda m, x: m.add_constraint(x * m.add_variable("y", PyVtype.Binary) <= 1, "q") or x,
         "constraint degree 2 exceeds the allowed 1"),
    ],
    ids=["real variable", "quadratic constraint"],
)
def test_predefined_pipelines_name_the_requirement_a_model_misses(pipeline, build, unmet):
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.objective = build(m, m.add_variable("x", PyVtype.Binary))
    with pytest.raises(_vx.PyAnalysisPassError,
                       match=r"^error in Analysis pass 'check-specs': model specs do not match the requirements: "
                             + re.escape(unmet) + "$"):
        PyPassManager([pipeline()]).run(m)
