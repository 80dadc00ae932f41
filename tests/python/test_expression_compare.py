"""Expression comparisons: is_equal and equal_contents (the operators that build
constraints are in test_comparisons.py)."""

import pytest

from vexa_model import PyBounds, PyEnvironment, PyExpression, PyVariable, PyVtype
from term_helpers import Carrier

NAN = float("nan")


def test_expressions_are_unhashable(m):
    with pytest.raises(TypeError):
        hash(m.x + 1)


# --- is_equal and equal_contents ----------------------------------------------------------


@pytest.mark.parametrize(
    "left,right,equal",
    [
        (lambda m: m.x + 0, lambda m: m.x + 0.0, True),
        (lambda m: 2 * m.x + m.y * m.z, lambda m: m.z * m.y + m.x * 2, True),
        # The offsets are compared.
        (lambda m: m.x + 1, lambda m: m.x + 2, False),
        (lambda m: m.x + 1.0, lambda m: m.x + 0, False),
        (lambda m: m.x + 0, lambda m: m.y + 0, False),
        (lambda m: m.x + m.y - m.y, lambda m: m.x + 0, False),
        # An absent quadratic store differs from a present, empty one.
        (lambda m: m.x + 0, lambda m: m.x + (m.a * m.b) * 0.0, False),
        (lambda m: m.i * m.j * m.k - m.i * m.j * m.k + m.x, lambda m: m.x + 0, False),
        (lambda m: m.x * NAN, lambda m: m.x * NAN, False),
        (lambda m: m.x * 0, lambda m: PyExpression(m.env), True),
        # A product with zero keeps its stores, empty.
        (lambda m: (m.x + m.a * m.b) * 0, lambda m: PyExpression(m.env), False),
        (lambda m: (m.x + m.a * m.b) * 0, lambda m: (m.y + m.b * m.c) * 0, True),
        (lambda m: m.i * m.j * m.k * 0, lambda m: PyExpression(m.env), False),
    ],
)
def test_is_equal(m, left, right, equal):
    a, b = left(m), right(m)
    assert a.is_equal(b) is equal
    assert b.is_equal(other=a) is equal


def test_is_equal_with_itself_and_with_carriers(m):
    e = m.x + m.a * m.b + 1
    assert e.is_equal(e) and e.equal_contents(e)
    assert e.is_equal(Carrier(_expr=e)) and e.equal_contents(Carrier(_expr=e))
    nan = m.x * NAN
    assert not nan.is_equal(nan) and not nan.equal_contents(nan)


def test_copies_in_a_new_environment_are_equal_in_content_only(m):
    e = 2 * m.x + 3 * m.y * m.a + m.i * m.j * m.k + 4
    (copy,) = PyExpression.deep_clone_many([e])
    assert not e.is_equal(copy) and not copy.is_equal(e)
    assert e.equal_contents(copy) and copy.equal_contents(e)


def test_equal_contents_is_one_sided(m):
    x_expr = m.x + 0
    assert x_expr.equal_contents(x_expr + m.y)
    assert not (x_expr + m.y).equal_contents(x_expr)
    assert x_expr.equal_contents(x_expr + 2)
    assert not (x_expr + 2).equal_contents(x_expr)
    assert not (x_expr + 1).equal_contents(x_expr + 2)


def test_equal_contents_matches_variables_by_name():
    first, second = PyEnvironment(), PyEnvironment()
    x1 = PyVariable("x", PyVtype.Integer, env=first)
    y1 = PyVariable("y", PyVtype.Integer, env=first)
    y2 = PyVariable("y", PyVtype.Integer, env=second)
    x2 = PyVariable("x", PyVtype.Integer, env=second)
    a, b = 2 * x1 + 3 * y1, 3 * y2 + 2 * x2
    assert a.equal_contents(b) and b.equal_contents(a)
    assert not a.is_equal(b)
    third = PyEnvironment()
    PyVariable("x", PyVtype.Real, env=third)
    y3 = PyVariable("y", PyVtype.Integer, env=third)
    # An environment whose x has another type is not equal in content.
    assert not a.equal_contents(3 * y3)
    bounded = PyEnvironment()
    PyVariable("x", PyVtype.Integer, PyBounds(0, 5), env=bounded)
    y4 = PyVariable("y", PyVtype.Integer, env=bounded)
    assert not a.equal_contents(3 * y4)


@pytest.mark.parametrize("method", ["is_equal", "equal_contents"])
@pytest.mark.parametrize("operand", [5, "e", None])
def test_structural_comparisons_need_an_expression(m, method, operand):
    e = m.x + 1
    for bad in (operand, m.x):
        with pytest.raises(TypeError) as raised:
            getattr(e, method)(bad)
        assert str(raised.value) == "argument 'other': Expected (Py)Expression"


def test_expressions_of_two_environments_are_never_is_equal(m, other):
    assert not (m.x + 1).is_equal(other.x + 1)
    assert not PyExpression(m.env).is_equal(PyExpression(other.env))
