"""PyConstraintCollection: adding one or many constraints, naming, reading,
iterating, comparing and printing."""

import numpy as np
import pytest

from vexa_model import (
    PyComparator,
    PyConstraint,
    PyConstraintCollection,
    PyDuplicateConstraintNameError,
    PyEnvironment,
    PyIllegalConstraintNameError,
    PyModel,
    PyNoConstraintForKeyError,
    PySampleColCreationError,
    PySense,
    PyVariable,
    PyVexaModelError,
    PyVtype,
)
from term_helpers import Carrier


@pytest.fixture
def x():
    return PyVariable("x", PyVtype.Integer, env=PyEnvironment())


def keys(c):
    return [key for key, _ in c]


def test_an_empty_collection():
    c = PyConstraintCollection()
    assert len(c) == 0 and not c and str(c) == "{}" and list(c) == [] and c.ctypes() == []
    with pytest.raises(TypeError):
        PyConstraintCollection(1)


def test_add_constraint_keys(x):
    c = PyConstraintCollection()
    k = x <= 1
    own = k.name
    assert c.add_constraint(k, None) == "c0" and c.add_constraint(x <= 2, None) == "c1"
    assert k.name == own  # the given constraint keeps its own name
    assert c.add_constraint(k, "cap") == "cap"
    assert c["cap"].name == "cap" and c.get("c0").rhs == 1.0
    with pytest.raises(TypeError):
        c.add_constraint(k)
    with pytest.raises(PyDuplicateConstraintNameError, match="^duplicate constraint name: cap$"):
        c.add_constraint(k, "cap")
    with pytest.raises(PyIllegalConstraintNameError):
        c.add_constraint(k, "nan1")
    assert keys(c) == ["c0", "c1", "cap"]


def test_a_generated_key_skips_a_key_taken_after_a_removal(x):
    c = PyConstraintCollection()
    c.add_constraint(x <= 1, None)
    c.add_constraint(x <= 2, None)
    c.remove("c0")
    assert c.add_constraint(x <= 3, None) == "c2"


def test_replace_remove_and_missing_keys(x):
    c = PyConstraintCollection()
    c.add_constraint(x <= 1, "a")
    c.add_constraint(x <= 2, "b")
    c["a"] = PyConstraint(x, 9, PyComparator.Ge, name="other")
    # The stored copy carries its key as its name.
    assert keys(c) == ["a", "b"] and c["a"].rhs == 9.0 and c["a"].name == "a"
    for fail in (lambda: c["z"], lambda: c.get("z"), lambda: c.remove("z")):
        with pytest.raises(PyNoConstraintForKeyError, match="^no constraint for key: z$"):
            fail()
    with pytest.raises(PyNoConstraintForKeyError):
        c["z"] = x <= 1
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del c["a"]
    with pytest.raises(TypeError, match="^argument 'key'"):
        c[0]
    c.remove("a")
    assert keys(c) == ["b"]


@pytest.mark.parametrize("owner", ["collection", "model view"])
def test_removals_anywhere_keep_the_order_the_lookups_and_the_stored_form(x, owner):
    model = PyModel("m", PySense.Min, x.environment)
    c = PyConstraintCollection() if owner == "collection" else model.constraints
    names = [f"k{i}" for i in range(12)]
    c.add_constraints([x <= i for i in range(12)], names)
    # First, last, middle, then several near both ends and in between.
    for gone in (["k0"], ["k11"], ["k5"], ["k1", "k10", "k6", "k2"]):
        for name in gone:
            c.remove(name)
            names.remove(name)
        assert keys(c) == names and len(c) == len(names)
        assert [c[name].rhs for name in names] == [float(name[1:]) for name in names]
        for name in gone:
            with pytest.raises(PyNoConstraintForKeyError):
                c.get(name)
    back = PyConstraintCollection.decode(c.encode(), x.environment)
    assert keys(back) == names and back.equal_contents(c) and c.equal_contents(back)
    c.add_constraint(x <= 99, "k0")
    assert keys(c) == names + ["k0"] and c["k0"].rhs == 99.0 and c["k9"].rhs == 9.0


def test_reads_and_iteration_hand_out_copies(x):
    c = PyConstraintCollection()
    c.add_constraint(x <= 1, "a")
    got = c["a"]
    got.name = "renamed"
    assert c["a"].name == "a"
    it = iter(c)
    assert iter(it) is it
    c.remove("a")
    assert [(k, str(v)) for k, v in it] == [("a", "x <= 1")]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)
    assert ("a" in c) is False


def test_many_constraints_and_their_names(x):
    c1, c2 = x <= 1, x >= 2
    cases = [
        (([c1, c2], "x"), ["x_0", "x_1"]),
        (([c1], "x"), ["x_0"]),
        (([c1, c2], ["a", "b"]), ["a", "b"]),
        (((c1, c2), ("a", "b")), ["a", "b"]),
        (([("a", c1), (c2, "b"), c1], "p"), ["p_a", "p_b", "p_2"]),
        (([("a", c1), (c2, "b"), x + 1 == 3], None), ["a", "b", "c2"]),
        ((np.array([c1, c2], dtype=object), "x"), ["x_0", "x_1"]),
        ((np.array([c1, c2], dtype=object)[::-1], ["q", "r"]), ["q", "r"]),
        (([], None), []),
        (([], "x"), []),
        (([], []), []),
    ]
    for (constraints, names), expected in cases:
        c = PyConstraintCollection()
        assert c.add_constraints(constraints, names) == expected
        assert keys(c) == expected
    source = PyConstraintCollection()
    source.add_constraints([c1, c2], None)
    c = PyConstraintCollection()
    assert c.add_constraints(source, "p") == ["pc0", "pc1"]


def test_many_constraints_failures(x):
    c1, c2 = x <= 1, x >= 2
    c = PyConstraintCollection()
    with pytest.raises(PyVexaModelError, match=r"^internal VexaModel error: 'names and constraints must have the "
                       r"same length \(got 2, expected 1\)'$"):
        c.add_constraints([c1], ["a", "b"])
    with pytest.raises(PyVexaModelError, match="names sequence is not allowed"):
        c.add_constraints([("a", c1)], ["b"])
    with pytest.raises(PySampleColCreationError,
                       match=r"^invalid data type: TypeError: Expected \(Py\)Constraint$") as raised:
        c.add_constraints(np.array([c1, c2, 3], dtype=object), None)
    assert isinstance(raised.value.__cause__, TypeError)
    assert len(c) == 0
    for bad in ("c1", np.array([1.0, 2.0]), np.array([[c1]], dtype=object), Carrier(_cc=PyConstraintCollection())):
        with pytest.raises(TypeError, match="^argument 'constraints': failed to extract enum ConstraintsIn"):
            c.add_constraints(bad, None)
    with pytest.raises(TypeError, match="^argument 'constraints'"):
        c.add_constraints(c, None)
    # A duplicate at position 1 keeps position 0.
    with pytest.raises(PyDuplicateConstraintNameError):
        c.add_constraints([c1, c2], ["a", "a"])
    assert keys(c) == ["a"]


def test_in_place_addition(x):
    c = PyConstraintCollection()
    k = x <= 1
    same = c
    c += k
    c += (k, "n")
    c += [("m", k)]
    assert c is same and keys(c) == ["c0", "n", "m"]
    with pytest.raises(TypeError):
        c += ("n2", k)
    with pytest.raises(TypeError):
        c += c
    with pytest.raises(PyDuplicateConstraintNameError):
        c += [x <= 5, ("n", k)]
    assert keys(c) == ["c0", "n", "m", "c3"]


def test_comparators_equality_and_printing(x):
    a, b = PyConstraintCollection(), PyConstraintCollection()
    a.add_constraints([x <= 1, x == 2, x <= 3], ["p", "q", "r"])
    assert a.ctypes() == [PyComparator.Le, PyComparator.Eq]
    b.add_constraints([x <= 3, x == 2, x <= 1], ["r", "q", "p"])
    assert a == b and a.equal_contents(b) and a.equal_contents(Carrier(_cc=b))
    b.remove("r")
    assert not (a == b) and not (b == a) and not a.equal_contents(b) and not b.equal_contents(a)
    assert (a == 5) is False and a != 5
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError):
        hash(a)
    one = PyConstraintCollection()
    one.add_constraint(x + 1 <= 2, "capacity")
    assert str(one) == "{capacity: x <= 1}"
    assert str(b) == "{\n  q: x == 2,\n  p: x <= 1,\n}"
    assert repr(b).startswith("<builtins.PyConstraintCollection object at ")


def test_views_of_a_model_share_its_lock(x):
    env = x.environment
    m = PyModel(None, PySense.Min, env)
    m.add_constraint(x <= 1, "a")
    view, other_view = m.constraints, m.constraints
    view += x >= 0
    assert m.num_constraints == 2 and len(other_view) == 2
    with pytest.raises(PyDuplicateConstraintNameError):
        other_view.add_constraints(view, None)
    assert other_view.add_constraints(view, "p") == ["pa", "pc1"]
    assert m.add_constraints(m.constraints, "q") == ["qa", "qc1", "qpa", "qpc1"]
    assert view == other_view and view.equal_contents(view)
