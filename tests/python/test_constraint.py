"""PyConstraint: access, renaming, equality and printing."""

import pytest

from vexa_model import (
    PyComparator,
    PyConstraint,
    PyEnvironment,
    PyIllegalConstraintNameError,
    PyVariable,
    PyVtype,
)
from term_helpers import Carrier, poly


@pytest.fixture
def xy():
    env = PyEnvironment()
    return PyVariable("x", PyVtype.Integer, env=env), PyVariable("y", PyVtype.Integer, env=env)


def test_members(xy):
    x, y = xy
    c = PyConstraint(x + 3, 5, PyComparator.Le)
    assert c.rhs == 2.0 and str(c) == repr(c) == "x <= 2"
    assert c.comparator == PyComparator.Le and c.comparator is not PyComparator.Le
    first, second = c.lhs, c.lhs
    first += y
    assert poly(second) == {("x",): 1.0} and poly(c.lhs) == {("x",): 1.0}
    for zero in (0.0, -0.0):
        assert str(PyConstraint(x, zero, PyComparator.Ge)) == "x >= 0"
    assert str(PyConstraint(x - x, 5, PyComparator.Eq)) == "0 == 5"


def test_renaming(xy):
    x, _ = xy
    c = x <= 1
    generated = c.name
    with pytest.raises(PyIllegalConstraintNameError) as raised:
        c.name = ""
    assert str(raised.value) == "constraint name invalid: constraint names cannot be empty strings"
    assert c.name == generated
    c.name = "limit"
    assert c.name == "limit"
    with pytest.raises(TypeError, match="^argument 'name'"):
        c.name = 5
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.name


def test_equality(xy):
    x, y = xy
    a, b = x + y <= 1, x + y <= 1
    assert not (a == b) and a != b
    assert a.equal_contents(b) and a.equal_contents(other=Carrier(_c=b))
    b.name = a.name
    assert a == b and not (a != b)
    assert (a == 5) is False and (a != 5) is True
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError):
        hash(a)
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)Constraint$"):
        a.equal_contents(5)
