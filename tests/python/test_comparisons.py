"""Comparisons of variables and expressions build constraints (receiver on the left)."""

import pytest

from vexa_model import (
    PyComparator,
    PyConstraint,
    PyDifferentEnvsError,
    PyEnvironment,
    PyIllegalConstraintNameError,
    PyModel,
    PySense,
    PyVariable,
    PyVariableNotExistingError,
    PyVexaModelError,
    PyVtype,
)
from term_helpers import Carrier, poly


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def x(env):
    return PyVariable("x", PyVtype.Integer, env=env)


@pytest.fixture
def y(env):
    return PyVariable("y", PyVtype.Integer, env=env)


def sides(c):
    return poly(c.lhs), c.comparator, c.rhs


@pytest.mark.parametrize(
    "build,lhs,cmp,rhs",
    [
        (lambda x, y: x + 3 <= 5, {("x",): 1.0}, PyComparator.Le, 2.0),
        (lambda x, y: 5 >= x + 3, {("x",): 1.0}, PyComparator.Le, 2.0),  # reflected
        (lambda x, y: x + 3 >= y + 1, {("x",): 1.0, ("y",): -1.0}, PyComparator.Ge, -2.0),
        (lambda x, y: x == 4, {("x",): 1.0}, PyComparator.Eq, 4.0),
        (lambda x, y: 4 == x, {("x",): 1.0}, PyComparator.Eq, 4.0),
        (lambda x, y: x <= y, {("x",): 1.0, ("y",): -1.0}, PyComparator.Le, 0.0),
        (lambda x, y: x >= y + 2, {("x",): 1.0, ("y",): -1.0}, PyComparator.Ge, 2.0),
        (lambda x, y: x <= True, {("x",): 1.0}, PyComparator.Le, 1.0),
        (lambda x, y: 2 * x <= Carrier(_expr=y + 1), {("x",): 2.0, ("y",): -1.0}, PyComparator.Le, 1.0),
        (lambda x, y: x + 0 <= Carrier(_v=y), {("x",): 1.0, ("y",): -1.0}, PyComparator.Le, 0.0),
    ],
)
def test_operators_build_constraints(x, y, build, lhs, cmp, rhs):
    c = build(x, y)
    assert type(c) is PyConstraint
    assert sides(c) == (lhs, cmp, rhs)
    assert c.name.startswith("c")


def test_names_from_pairs_and_the_counter(x, y):
    named = x + y <= (3, "cap")
    assert named.name == "cap"
    assert (x == (2, "two")).name == "two"
    first, second = x + 1 <= 2, x + 1 <= 2
    assert int(second.name[1:]) == int(first.name[1:]) + 1
    with pytest.raises(PyIllegalConstraintNameError, match=r"^constraint name invalid: constraint names must"):
        x + y <= (3, "1st")


def test_declined_operands_follow_the_interpreter(x, y):
    e = x + 1
    for operand in ("text", None, (3, 4), (3,), (3, "a", "b")):
        assert (e == operand) is False and (e != operand) is True
        assert (x == operand) is False and (x != operand) is True
    for compare in (lambda: e < 3, lambda: e > 3, lambda: x < 3, lambda: x > y, lambda: e <= "a"):
        with pytest.raises(TypeError):
            compare()
    # != builds the constraint, which is true.
    assert (e != 3) is False and (x != 3) is False
    assert e in [3]


def test_variable_equality_with_a_variable_is_refused_first(env, x, y):
    for operand in (y, (y, "n"), Carrier(_v=y)):
        with pytest.raises(PyVexaModelError, match=r"^cannot use '__eq__' on two PyVariables"):
            x == operand
    # An expression of one variable is fine.
    assert sides(x == y + 0) == ({("x",): 1.0, ("y",): -1.0}, PyComparator.Eq, 0.0)


def test_failures(env, x, y):
    other = PyVariable("z", PyVtype.Binary, env=PyEnvironment())
    for build in (lambda: x <= other, lambda: x + 1 >= other, lambda: other == x + 1, lambda: x + 1 != other):
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            build()
    model = PyModel(None, PySense.Min, env)
    dead = model.add_variable("d", PyVtype.Integer)
    model.objective = dead + x
    model.substitute(dead, x)
    with pytest.raises(PyVariableNotExistingError):
        dead <= 3
    with pytest.raises(PyVariableNotExistingError):
        x <= dead


def test_constraint_constructor_table(x, y):
    Le, Ge, Eq = PyComparator.Le, PyComparator.Ge, PyComparator.Eq
    assert sides(PyConstraint(x + 3, 5, Le)) == ({("x",): 1.0}, Le, 2.0)
    assert sides(PyConstraint(x + 3, y + 1, Ge)) == ({("x",): 1.0, ("y",): -1.0}, Ge, -2.0)
    assert sides(PyConstraint(5, x + 3, Le)) == ({("x",): -1.0}, Le, -2.0)
    assert sides(PyConstraint(5, x, Ge)) == ({("x",): -1.0}, Ge, -5.0)
    assert sides(PyConstraint(x, 4, Eq)) == ({("x",): 1.0}, Eq, 4.0)
    assert sides(PyConstraint(lhs=x, rhs=y, cmp=Eq, name="n")) == ({("x",): 1.0, ("y",): -1.0}, Eq, 0.0)
    e = x + 2
    assert sides(PyConstraint(e, e, Le)) == ({}, Le, 0.0)
    with pytest.raises(PyVexaModelError, match=r"^cannot create a constraint from two numerical values\.$") as raised:
        PyConstraint(2, 3, Eq, name="1bad")
    assert type(raised.value) is PyVexaModelError
    with pytest.raises(TypeError, match="^argument 'lhs': failed to extract enum OpsOther"):
        PyConstraint("a", 3, Eq)
    with pytest.raises(TypeError, match="^argument 'cmp'"):
        PyConstraint(x, 3, "Le")
    with pytest.raises(TypeError, match="^argument 'name'"):
        PyConstraint(x, 3, Eq, 5)

    class Sub(PyConstraint):
        pass

    assert type(Sub(x, 3, Le)) is Sub


def test_a_constraint_is_a_copy_of_its_operands(env, x, y):
    e = x + y
    c = e <= 1
    e += x
    assert poly(c.lhs) == {("x",): 1.0, ("y",): 1.0}
    model = PyModel(None, PySense.Min, env)
    model.objective = 2 * x
    from_objective = model.objective <= 4
    model.objective += y
    assert poly(from_objective.lhs) == {("x",): 2.0}
