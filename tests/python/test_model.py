"""PyModel: construction, variables, objective and constraints as live views,
checks, substitution, copies and printed forms."""

import numpy as np
import pytest

from vexa_model import (
    PyAnalysisCache,
    PyBinarySpinPass,
    PyBounds,
    PyChangeSensePass,
    PyComparator,
    PyConstraintCollection,
    PyDifferentEnvsError,
    PyDuplicateConstraintNameError,
    PyEnvironment,
    PyExpression,
    PyGeToLeConstraintsPass,
    PyIntegerToBinaryPass,
    PyInternalPanicError,
    PyLpTranslator,
    PyMaxBiasAnalysis,
    PyModel,
    PyModelMetadata,
    PyModelSpecs,
    PyMinValueForConstraintsAnalysis,
    PyMpsTranslator,
    PyPassManager,
    PySense,
    PySolution,
    PySpecsAnalysis,
    PyToUnconstrainedBinaryPipeline,
    PyUnbounded,
    PyVariable,
    PyVariableCreationError,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVariableNotExistingError,
    PyVtype,
    quicksum,
)
from term_helpers import Carrier, poly


@pytest.fixture
def m():
    return PyModel("m", PySense.Min, PyEnvironment())


def names(variables):
    return [v.name for v in variables]


def test_construction_and_environment_choice():
    fresh = PyModel(None, PySense.Min, None)
    assert fresh.name == "unnamed" and fresh.sense == PySense.Min
    assert fresh.environment.id != PyModel(None, PySense.Min, None).environment.id
    assert PyModel("", PySense.Max, None).name == ""
    env, active = PyEnvironment(), PyEnvironment()
    PyVariable("v", PyVtype.Binary, env=active)
    with active:
        assert PyModel(None, PySense.Min, None).get_variable("v").name == "v"
        assert PyModel(None, PySense.Min, env).environment.id == env.id
        assert PyModel(None, PySense.Min, Carrier(_env=env)).environment.id == env.id
    with pytest.raises(TypeError, match="^argument 'sense'"):
        PyModel(None, None, None)
    with pytest.raises(TypeError):
        PyModel(None, PySense.Min)
    with pytest.raises(TypeError, match=r"^argument 'env': Expected \(Py\)Environment$"):
        PyModel(None, PySense.Min, 3)


def test_variables(m):
    x = m.add_variable("x")
    assert m.get_variable("x").name == "x"
    assert m.variables() == [] and m.vtypes() == [] and m.num_variables == 0
    m.objective = x
    assert names(m.variables()) == ["x"] and m.vtypes() == [PyVtype.Binary] and m.num_variables == 1
    with pytest.raises(PyVariableExistsError, match="^variable exists: x$"):
        m.add_variable("x")
    fallback = m.add_variable_with_fallback("x")
    assert fallback.name.startswith("x_")
    with pytest.raises(PyVariableExistsError):
        m.add_variable_with_fallback("x")
    with pytest.raises(PyVariableCreationError):
        m.add_variable("b", lower=0.0)
    i = m.add_variable("i", PyVtype.Integer, -5, PyUnbounded)
    assert i.bounds.lower == -5
    assert m.add_variable("j", PyVtype.Integer, None, None).name == "j"
    with pytest.raises(TypeError, match=r"^argument 'lower': Expected float, None, or 'Unbounded'$"):
        m.add_variable("k", PyVtype.Integer, "low")
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: nope$"):
        m.get_variable("nope")
    assert m.environment is not m.environment and m.environment.id == m.environment.id


def test_add_variables_shapes_and_names(m):
    one = m.add_variables("x", 3)
    assert one.shape == (3,) and one.dtype == object and names(one) == ["x0", "x1", "x2"]
    assert [v.id for v in one] == sorted(v.id for v in one)
    for shape in ((2, 2), [2, 2]):
        grid = m.add_variables("g" + str(len(m.environment.variables())), shape)
        assert grid.shape == (2, 2)
    assert names(m.add_variables("y", (2, 2), delimiter="_").ravel()) == ["y0_0", "y0_1", "y1_0", "y1_1"]
    scalar = m.add_variables("s", ())
    assert scalar.shape == () and scalar[()].name == "s"
    assert m.add_variables("e", (0, 4)).shape == (0, 4)
    assert names(m.add_variables("d", 2, delimiter="-")) == ["d0", "d1"]
    for bad in ("3", -1, 2.0, [2, -1]):
        with pytest.raises(TypeError, match="^argument 'shape': failed to extract enum Shape"):
            m.add_variables("b", bad)
    before = len(m.environment.variables())
    with pytest.raises(PyInternalPanicError, match="element count overflows"):
        m.add_variables("b", (2**32, 2**32, 0, 2**32))
    assert len(m.environment.variables()) == before


def test_add_variables_stops_at_the_first_failing_element(m):
    m.add_variable("x1")
    before = len(m.environment.variables())
    with pytest.raises(PyVariableExistsError, match="^variable exists: x1$"):
        m.add_variables("x", 3)
    assert names(m.environment.variables())[before:] == ["x0"]
    made = m.add_variables("x", 3, with_fallback=True)
    assert made[1].name.startswith("x1_") and made[2].name == "x2"
    with pytest.raises(PyVariableNamesError):
        m.add_variables("q", (2, 2), delimiter="-")
    # An empty delimiter repeats a name first at element 132 of a 12 by 12 shape: x110.
    with pytest.raises(PyVariableExistsError, match="^variable exists: x110$"):
        m.add_variables("x", (12, 12), delimiter="")


def test_objective_is_a_live_view(m):
    x, y = m.add_variable("x"), m.add_variable("y")
    view = m.objective
    assert view is not m.objective and type(view) is PyExpression
    m.set_objective(2 * x)
    assert poly(view) == {("x",): 2.0}
    view += y
    assert poly(m.objective) == {("x",): 2.0, ("y",): 1.0}
    m.objective += x
    assert poly(m.objective) == {("x",): 3.0, ("y",): 1.0}
    copy = m.objective + 0
    m.objective = 5
    assert poly(m.objective) == {(): 5.0} and poly(copy) == {("x",): 3.0, ("y",): 1.0}
    m.objective = x
    assert poly(m.objective) == {("x",): 1.0}
    e = x + y
    m.objective = e
    e += x
    assert poly(m.objective) == {("x",): 1.0, ("y",): 1.0}
    # Both sides on one model: the objective doubles.
    m.objective += m.objective
    assert poly(m.objective) == {("x",): 2.0, ("y",): 2.0}
    m.add_objective(m.objective)
    assert poly(m.objective) == {("x",): 4.0, ("y",): 4.0}
    # Two views of one objective, and quicksum starting from a view.
    first, second = m.objective, m.objective
    first += second
    assert poly(m.objective) == {("x",): 8.0, ("y",): 8.0}
    start = m.objective
    assert poly(quicksum([start], start=start)) == {("x",): 16.0, ("y",): 16.0} == poly(m.objective)
    assert m.objective.is_equal(m.objective) and m.objective.equal_contents(16 * x + 16 * y)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del m.objective
    with pytest.raises(TypeError, match="^argument 'obj'"):
        m.objective = "x"


def test_objective_setters_and_environments(m):
    x = m.add_variable("x")
    m.set_objective(x + 1)
    assert m.sense == PySense.Min
    m.set_objective(x, PySense.Max)
    assert m.sense == PySense.Max
    with pytest.raises(TypeError, match="^argument 'sense'"):
        m.set_objective(x, "Max")
    m.objective = x
    assert poly(m.objective) == {("x",): 1.0}
    for bad in (x, 3):
        with pytest.raises(TypeError, match="^argument 'expression'"):
            m.add_objective(bad)


def mixed_collection(own, foreign):
    c = PyConstraintCollection()
    c.add_constraint(own, "own")
    c.add_constraint(foreign, "foreign")
    return c


def add_in_place(view, operand):
    view += operand


# Every way into a model, each given something of another environment (z);
# the entries of a group that come before it are of the model's own (x).
STORES = [
    ("objective = expression", lambda m, x, z: setattr(m, "objective", 7 * z)),
    ("objective = variable", lambda m, x, z: setattr(m, "objective", z)),
    ("set_objective", lambda m, x, z: m.set_objective(7 * z, PySense.Max)),
    ("set_objective variable", lambda m, x, z: m.set_objective(z)),
    ("add_objective", lambda m, x, z: m.add_objective(z + 0)),
    ("add_constraint", lambda m, x, z: m.add_constraint(z <= 0, "zc")),
    ("add_constraints list", lambda m, x, z: m.add_constraints([x <= 1, z <= 0], None)),
    ("add_constraints named", lambda m, x, z: m.add_constraints([("p", x <= 1), ("q", z <= 0)], "g")),
    ("add_constraints array", lambda m, x, z: m.add_constraints(np.array([x <= 1, z <= 0], dtype=object), "a")),
    ("add_constraints collection", lambda m, x, z: m.add_constraints(mixed_collection(x <= 1, z <= 0), "p")),
    ("constraints =", lambda m, x, z: setattr(m, "constraints", mixed_collection(x <= 1, z <= 0))),
    ("view +=", lambda m, x, z: add_in_place(m.constraints, z <= 0)),
    ("view += pair", lambda m, x, z: add_in_place(m.constraints, (z <= 0, "n"))),
    ("view += list", lambda m, x, z: add_in_place(m.constraints, [x <= 1, z <= 0])),
    ("view[key] =", lambda m, x, z: m.constraints.__setitem__("a", z <= 0)),
    ("view.add_constraint", lambda m, x, z: m.constraints.add_constraint(z <= 0, "v")),
    ("view.add_constraints", lambda m, x, z: m.constraints.add_constraints([x <= 1, z <= 0], None)),
    # Foreign and over a variable its own environment removed: the environment is named first.
    ("add_constraint gone", lambda m, x, z: m.add_constraint(gone_from_its_environment(z), "g")),
]


def gone_from_its_environment(z):
    """A constraint over z, which a model of z's environment then substitutes away."""
    w = PyModel("w", PySense.Min, z.environment)
    k = z <= 0
    w.objective = z + w.add_variable("v", PyVtype.Integer, 0, 5)
    w.substitute(z, w.get_variable("v") + 1)
    return k


@pytest.mark.parametrize("store", [s for _, s in STORES], ids=[n for n, _ in STORES])
def test_nothing_of_another_environment_enters_a_model(store):
    m = PyModel("m", PySense.Min, None)
    x = m.add_variable("x", PyVtype.Binary)
    m.objective = 2 * x + 1
    m.add_constraint(x <= 1, "a")
    z = PyVariable("z", PyVtype.Integer, PyBounds(0, 5), env=PyEnvironment())
    before = m.encode()
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        store(m, x, z)
    assert m.encode() == before


def gone_variable(way):
    """Content over x in the environment of model `a`, then x substituted away
    in `a`: held by another model of the environment (its objective, its
    constraints), or made before as an expression, a constraint and a
    collection of their own. Returns `a`, still whole, and the holders."""
    env = PyEnvironment()
    a = PyModel("a", PySense.Min, env)
    x = a.add_variable("x", PyVtype.Real, 0, 9)
    y = a.add_variable("y", PyVtype.Integer, 0, 5)
    a.add_variable("s", PyVtype.Binary)
    a.objective = x + y
    a.add_constraint(x + y <= 7, "k")
    b = PyModel("b", PySense.Min, env)
    b.objective = 3 * x + y
    b.add_constraint(y - x >= 0, "c")
    if way == "shared environment":
        held = {"model": b, "expression": b.objective, "constraint": b.constraints["c"], "collection": b.constraints}
    else:
        collection = PyConstraintCollection()
        collection.add_constraint(y - x >= 0, "n")
        held = {"model": None, "expression": 3 * x + y, "constraint": y - x >= 0, "collection": collection}
    a.substitute(x, y + 1)
    return a, held


def rows(model, *samples):
    return PySolution.from_dicts(list(samples), model.environment, None, None, None, None, None, None)


def one_row(model):
    return rows(model, {"y": 1, "s": 0})


def run_pass(p):
    return lambda m: p.run(m, PyAnalysisCache())


# What gives an answer from content (an expression, a collection, a model)
# or takes it into a model (the whole model `a`).
ANSWERS = {
    "expression": [
        ("evaluate_sample dict", lambda e, a: e.evaluate_sample({"y": 1, "s": 0})),
        ("evaluate_sample view", lambda e, a: e.evaluate_sample(one_row(a)[0].sample)),
        ("evaluate", lambda e, a: e.evaluate(one_row(a))),
        ("evaluate no rows", lambda e, a: e.evaluate(rows(a))),
        ("encode", lambda e, a: e.encode()),
        ("serialize", lambda e, a: e.serialize()),
        ("num_variables", lambda e, a: e.num_variables),
        ("variables", lambda e, a: e.variables()),
        ("is_equal", lambda e, a: e.is_equal(e)),
        ("equal_contents", lambda e, a: e.equal_contents(e)),
    ],
    "constraint": [
        ("equal_contents", lambda c, a: c.equal_contents(c)),
    ],
    "collection": [
        ("encode", lambda c, a: c.encode()),
        ("serialize", lambda c, a: c.serialize(None)),
        ("equal_contents", lambda c, a: c.equal_contents(c)),
    ],
    "model": [
        ("get_specs", lambda m, a: m.get_specs()),
        ("num_variables", lambda m, a: m.num_variables),
        ("variables", lambda m, a: m.variables()),
        ("vtypes", lambda m, a: m.vtypes()),
        ("equal_contents", lambda m, a: m.equal_contents(m)),
        ("deep_clone", lambda m, a: m.deep_clone()),
        ("LP writer", lambda m, a: PyLpTranslator.from_vx(m)),
        ("MPS writer", lambda m, a: PyMpsTranslator.from_vx(m)),
        ("evaluate", lambda m, a: m.evaluate(one_row(a))),
        ("evaluate_sample view", lambda m, a: m.evaluate_sample(one_row(a)[0].sample)),
        ("specs analysis", lambda m, a: run_pass(PySpecsAnalysis())(m)),
        ("pipeline", lambda m, a: PyPassManager([PyToUnconstrainedBinaryPipeline.create(10.0)]).run(m)),
        ("violated_constraints", lambda m, a: m.violated_constraints(one_row(a)[0].sample)),
        ("min-value analysis", lambda m, a: run_pass(PyMinValueForConstraintsAnalysis())(m)),
        ("max-bias analysis", lambda m, a: run_pass(PyMaxBiasAnalysis())(m)),
        ("hash", lambda m, a: m.hash()),
        ("encode", lambda m, a: m.encode()),
        ("serialize", lambda m, a: m.serialize()),
        ("change-sense", lambda m, a: run_pass(PyChangeSensePass(PySense.Max))(m)),
        ("change-sense to its own sense", lambda m, a: run_pass(PyChangeSensePass(PySense.Min))(m)),
        ("ge-to-le", lambda m, a: run_pass(PyGeToLeConstraintsPass())(m)),
        ("integer-to-binary", lambda m, a: run_pass(PyIntegerToBinaryPass())(m)),
        ("binary-spin", lambda m, a: run_pass(PyBinarySpinPass(PyVtype.Binary, None))(m)),
    ],
    "into a": [
        ("constraints += collection", lambda h, a: add_in_place(a.constraints, h["collection"])),
        ("constraints = collection", lambda h, a: setattr(a, "constraints", h["collection"])),
        ("add_constraint", lambda h, a: a.add_constraint(h["constraint"], "n2")),
        ("add_constraints", lambda h, a: a.add_constraints([a.objective <= 9, h["constraint"]], "g")),
        ("constraints[key] =", lambda h, a: a.constraints.__setitem__("k", h["constraint"])),
        ("objective =", lambda h, a: setattr(a, "objective", h["expression"])),
        ("set_objective", lambda h, a: a.set_objective(h["expression"], PySense.Max)),
        ("add_objective", lambda h, a: a.add_objective(h["expression"])),
        ("substitute", lambda h, a: a.substitute(a.get_variable("y"), h["expression"])),
    ],
}
WAYS = ["shared environment", "made before"]
GONE_CASES = [(way, holder, name, use) for holder, uses in ANSWERS.items() for name, use in uses for way in WAYS
              if not (holder == "model" and way == "made before")]


def terms(e):
    return [(type(term).__name__, bias) for term, bias in e.items()]


def state(model):
    """What a model holds, read without naming its variables."""
    constraints = [(key, terms(c.lhs), c.comparator, c.rhs) for key, c in model.constraints.items()]
    return model.name, model.sense, terms(model.objective), constraints, model.environment.encode()


@pytest.mark.parametrize(("way", "holder", "use"), [c[:2] + c[3:] for c in GONE_CASES],
                         ids=[f"{c[0]}-{c[1]}-{c[2]}" for c in GONE_CASES])
def test_no_answer_from_a_variable_that_is_gone(way, holder, use, capfd):
    a, held = gone_variable(way)
    subject = held if holder == "into a" else held[holder]

    def everything():
        collection = [(key, terms(c.lhs)) for key, c in held["collection"].items()]
        return [state(a), collection] + ([state(held["model"])] if held["model"] else [])

    before = everything()
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
        use(subject, a)
    assert everything() == before
    assert capfd.readouterr().err == ""
    # The model whose own substitution removed the variable answers as before.
    assert a.objective.evaluate_sample({"y": 1, "s": 0}) == 3.0
    assert PyModel.decode(a.encode()).objective.evaluate(one_row(a)).tolist() == [3.0]
    assert isinstance(a.hash(), int)


@pytest.mark.parametrize(("way", "holder"), [(way, holder) for way in WAYS
                                              for holder in ["model", "expression", "constraint", "collection"]
                                              if not (holder == "model" and way == "made before")])
def test_printing_a_variable_that_is_gone_is_an_internal_fault(way, holder, capfd):
    _, held = gone_variable(way)
    with pytest.raises(PyInternalPanicError, match="^internal panic: cannot print an? .*: variable 0 does not exist$"):
        str(held[holder])
    assert "panicked at" in capfd.readouterr().err


def model_over_a_gone_variable(whole):
    """Model `m` of an environment whose model `a` then substitutes x away; a
    `whole` m never held x, the other holds it in its objective and a
    constraint. Returns m with content over y (clean) and over x (gone): an
    expression and a collection each."""
    env = PyEnvironment()
    a = PyModel("a", PySense.Min, env)
    x = a.add_variable("x", PyVtype.Integer, 0, 9)
    y = a.add_variable("y", PyVtype.Integer, 0, 5)
    m = PyModel("m", PySense.Min, env)
    m.objective = 2 * y + 1
    m.add_constraint(y <= 4, "k")
    if not whole:
        m.objective += x
        m.add_constraint(y - x >= 0, "g")
    content = {"clean": (3 * y + 2, collection_of(y <= 2)), "gone": (3 * x + y, collection_of(y - x >= 0))}
    a.objective = x + y
    a.substitute(x, y + 1)
    return m, content


def collection_of(constraint):
    c = PyConstraintCollection()
    c.add_constraint(constraint, "n")
    return c


def view_plus(m, e, c):
    o = m.objective
    o += e


def objective_plus(m, e, c):
    m.objective += e


def objective_minus(m, e, c):
    m.objective -= e


def constraints_plus(m, e, c):
    m.constraints += c


def views_of_another(m, e, c):
    b = PyModel("b", PySense.Min, m.environment)
    b.objective = e
    b.constraints = c
    m.objective = b.objective
    m.constraints = b.constraints


def store_both(m, e, c):
    m.objective = e
    m.constraints = c


# Each statement through a live view, and the store that takes the same
# content into a model.
VIEW_STATEMENTS = [
    ("o = m.objective; o += e", view_plus, lambda m, e, c: m.add_objective(e)),
    ("m.objective += e", objective_plus, lambda m, e, c: m.add_objective(e)),
    ("m.objective -= e", objective_minus, lambda m, e, c: m.add_objective(-e)),
    ("quicksum start=m.objective", lambda m, e, c: quicksum([e], start=m.objective),
     lambda m, e, c: m.add_objective(e)),
    ("m.constraints += c", constraints_plus, lambda m, e, c: m.add_constraints(c, None)),
    ("another model's views", views_of_another, store_both),
]


@pytest.mark.parametrize("whole", [True, False], ids=["whole model", "model over x"])
@pytest.mark.parametrize("content", ["clean", "gone"])
@pytest.mark.parametrize(("statement", "store"), [s[1:] for s in VIEW_STATEMENTS], ids=[s[0] for s in VIEW_STATEMENTS])
def test_live_views_take_what_the_stores_take(whole, content, statement, store):
    m, contents = model_over_a_gone_variable(whole)
    e, c = contents[content]
    before = state(m)
    if content == "gone":
        with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: 0$"):
            statement(m, e, c)
        assert state(m) == before
        return
    statement(m, e, c)
    twin, contents = model_over_a_gone_variable(whole)
    store(twin, *contents[content])
    assert state(m)[:4] == state(twin)[:4]


@pytest.mark.parametrize("whole", [True, False], ids=["whole model", "model over x"])
def test_a_model_given_its_own_view_back_changes_nothing(whole):
    m, _ = model_over_a_gone_variable(whole)
    before = state(m)
    m.objective = m.objective
    m.constraints = m.constraints
    assert state(m) == before
    # A variable the environment holds goes in, as add_constraint takes content over it.
    m.objective += m.get_variable("y")
    m.add_constraint(m.get_variable("y") <= 3, "new")
    assert terms(m.objective)[-2:] == terms(2 * m.get_variable("y") + 1 + m.get_variable("y"))[-2:]
    assert [key for key, _ in m.constraints][-1] == "new"


def test_the_model_stays_consistent_with_its_environment():
    m = PyModel("m", PySense.Min, None)
    x = m.add_variable("x", PyVtype.Binary)
    z = PyVariable("z", PyVtype.Integer, PyBounds(0, 5), env=PyEnvironment())
    for store in (lambda: m.add_constraint(z <= 0, "zc"), lambda: m.set_objective(7 * z, PySense.Min)):
        with pytest.raises(PyDifferentEnvsError):
            store()
    assert list(m.variables()) == [] and m.num_constraints == 0
    m.objective = 3 * x
    assert names(m.variables()) == ["x"]
    assert m.objective.environment == m.environment
    assert quicksum([m.objective]).environment == m.environment
    with pytest.raises(PyDifferentEnvsError):
        m.substitute(z, x + 0)
    assert names(m.environment.variables()) == ["x"]
    # A collection of its own holds constraints of any environment.
    own = PyConstraintCollection()
    own.add_constraint(z <= 0, "zc")
    own += x <= 1
    assert len(own) == 2


def test_sense_and_name(m):
    m.sense = PySense.Max
    assert m.sense == PySense.Max
    m.set_sense(PySense.Min)
    assert m.sense == PySense.Min
    m.name = ""
    assert m.name == ""
    with pytest.raises(TypeError, match="^argument 'sense'"):
        m.sense = None
    with pytest.raises(TypeError, match="^argument 'name'"):
        m.name = 3
    for attribute in ("sense", "name", "constraints"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(m, attribute)


def test_constraints(m):
    x = m.add_variable("x", PyVtype.Integer)
    m.add_constraint(x <= 1, "a")
    m.add_constraint(x >= 0, "b")
    k = x == 3
    own = k.name
    assert m.add_constraint(k) is None
    assert m.constraints["c2"].name == "c2" and k.name == own
    with pytest.raises(PyDuplicateConstraintNameError):
        m.add_constraint(x <= 5, "a")
    assert m.num_constraints == 3
    view = m.constraints
    replacement = PyConstraintCollection()
    replacement.add_constraint(x <= 7, "only")
    m.constraints = replacement
    replacement.add_constraint(x <= 8, "later")
    assert [key for key, _ in view] == ["only"] and m.num_constraints == 1
    m.constraints = m.constraints
    assert m.num_constraints == 1
    assert m.add_constraints([x <= 1, x <= 2], "k") == ["k_0", "k_1"] and m.num_constraints == 3


def test_metadata(m):
    md = m._metadata
    md["k"] = [1]
    assert m._metadata["k"] == [1] and m._metadata is not m._metadata
    own = PyModelMetadata()
    m._metadata = own
    own["x"] = 1
    assert m._metadata["x"] == 1
    assert m.deep_clone()._metadata.to_dict() == {}
    with pytest.raises(TypeError, match="^argument 'metadata'"):
        m._metadata = {}
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del m._metadata


def test_specs_and_satisfies(m):
    x, y = m.add_variable("x"), m.add_variable("y", PyVtype.Integer)
    m.add_variable("z")
    m.objective = 2 * x
    m.add_constraint(y <= 1, "c")
    specs = m.get_specs()
    assert (specs.sense, specs.vtypes, specs.constraints) == (PySense.Min, [PyVtype.Binary, PyVtype.Integer],
                                                               [PyComparator.Le and specs.constraints[0]])
    assert (specs.max_degree, specs.max_constraint_degree, specs.max_num_variables) == (1, 1, 2)
    assert m.satisfies(specs) and m.satisfies(PyModelSpecs(None, None, None, None, None, None))
    assert m.satisfies(Carrier(_sp=specs))
    assert not m.satisfies(PyModelSpecs(None, None, [], None, None, None))
    empty = PyModel(None, PySense.Min, None)
    assert empty.get_specs().constraints == [] and empty.get_specs().max_constraint_degree == 0
    with pytest.raises(TypeError, match=r"^argument 'specs': Expected \(Py\)ModelSpecs$"):
        m.satisfies(3)


def test_substitution(m):
    x, y = m.add_variable("x", PyVtype.Integer), m.add_variable("y", PyVtype.Integer)
    m.objective = x + y
    m.add_constraint(3 * x <= 3, "c")
    m.substitute(x, y + 1)
    assert "x" not in names(m.environment.variables())
    assert poly(m.objective) == {("y",): 2.0, (): 1.0}
    assert poly(m.constraints["c"].lhs) == {("y",): 3.0, (): 3.0} and m.constraints["c"].rhs == 3.0
    m.substitute(y, y + 1)
    assert "y" in names(m.environment.variables())
    other = PyVariable("z", PyVtype.Integer, env=PyEnvironment())
    before = str(m)
    with pytest.raises(PyDifferentEnvsError):
        m.substitute(other, y)
    with pytest.raises(PyDifferentEnvsError):
        m.substitute(y, other)
    assert str(m) == before
    # A view of the model itself as the replacement.
    m.substitute(y, m.objective)
    with pytest.raises(TypeError, match="^argument 'replacement': failed to extract enum Replacement"):
        m.substitute(y, 3)


@pytest.mark.parametrize("replacement", [lambda v: v, lambda v: v + 0, lambda v: 2 * v], ids=["v", "v + 0", "2 v"])
def test_an_inverted_binary_held_by_its_replacement_stays(m, replacement):
    x = m.add_variable("x", PyVtype.Binary)
    v = ~x
    m.objective = 3 * v + x
    m.add_constraint(v + x <= 1, "c")
    m.substitute(v, replacement(v))
    assert names(m.environment.variables()) == ["x", "~x"]
    assert "~x" in str(m) and isinstance(m.hash(), int)
    restored = PyModel.decode(m.encode())
    assert restored.equal_contents(m) and m.equal_contents(restored)


def test_equal_contents_and_copies(m):
    x = m.add_variable("x")
    m.objective = 2 * x
    m.add_constraint(x <= 1, "c")
    copy = m.deep_clone()
    assert type(copy) is PyModel and copy.environment.id != m.environment.id
    assert m.equal_contents(m) and m.equal_contents(copy) and copy.equal_contents(Carrier(_m=m))
    copy.sense = PySense.Max
    assert not m.equal_contents(copy)
    copy.add_variable("fresh")
    assert "fresh" not in names(m.environment.variables())


def test_printed_forms(m):
    x, y = m.add_variable("x"), m.add_variable("y")
    m.add_variable("z", PyVtype.Integer, 0, 10)
    m.objective = 2 * x + 3 * y
    m.add_constraint(x + y <= 1, "capacity")
    assert repr(m) == "Model(name=m, sense=Minimize, objective=2 x + 3 y, constraints={capacity: x + y <= 1})"
    assert str(m) == (
        "Model: m\nMinimize\n  2 * x + 3 * y\nSubject To\n  capacity: x + y <= 1\n"
        "Bounds\n  0 <= z <= 10\nBinary\n  x y\nInteger\n  z"
    )
    assert repr(PyModel(None, PySense.Max, None)).startswith("Model(name=unnamed, sense=Maximize")
