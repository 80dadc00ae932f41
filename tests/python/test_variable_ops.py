"""Variable operators: arithmetic building expressions, powers, inversion, comparisons."""

import math

import numpy as np
import pytest

from vexa_model import (
    PyDifferentEnvsError,
    PyEnvironment,
    PyExpression,
    PyUnsupportedOperationError,
    PyVariable,
    PyVexaModelError,
    PyVtype,
)
from term_helpers import MODULO, Carrier, FloatOnly, IndexOnly, poly, stored

EQ_REFUSAL = r"^cannot use '__eq__' on two PyVariables directly\. Use '\.is_equal'$"


# --- variable arithmetic ------------------------------------------------------------------


@pytest.mark.parametrize(
    "build,terms",
    [
        (lambda m: m.x + 0, {("x",): 1.0}),
        (lambda m: 0 + m.x, {("x",): 1.0}),
        (lambda m: m.x + 2, {("x",): 1.0, (): 2.0}),
        (lambda m: m.x + True, {("x",): 1.0, (): 1.0}),
        (lambda m: m.x - 3, {("x",): 1.0, (): -3.0}),
        (lambda m: 3 - m.x, {("x",): -1.0, (): 3.0}),
        (lambda m: m.x * 2, {("x",): 2.0}),
        (lambda m: 2 * m.x, {("x",): 2.0}),
        (lambda m: -m.x, {("x",): -1.0}),
        (lambda m: m.x + m.y, {("x",): 1.0, ("y",): 1.0}),
        (lambda m: m.x + m.x, {("x",): 2.0}),
        (lambda m: m.y - m.x, {("x",): -1.0, ("y",): 1.0}),
        (lambda m: m.x + Carrier(_v=m.y), {("x",): 1.0, ("y",): 1.0}),
        (lambda m: Carrier(_v=m.y) - m.x, {("x",): -1.0, ("y",): 1.0}),
        (lambda m: Carrier(_expr=m.y + 1) * m.x, {("x", "y"): 1.0, ("x",): 1.0}),
        (lambda m: m.x + (m.y + 1), {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        (lambda m: (m.y + 1) + m.x, {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        (lambda m: m.x - (m.y + 1), {("x",): 1.0, ("y",): -1.0, (): -1.0}),
        (lambda m: (m.y + 1) - m.x, {("x",): -1.0, ("y",): 1.0, (): 1.0}),
        (lambda m: m.x * (m.y + 2), {("x",): 2.0, ("x", "y"): 1.0}),
        (lambda m: (m.y + 2) * m.x, {("x",): 2.0, ("x", "y"): 1.0}),
        (lambda m: m.x + Carrier(_expr=m.y + 1), {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        (lambda m: m.y * m.x, {("x", "y"): 1.0}),
        (lambda m: m.a * m.a, {("a", "a"): 1.0}),
        (lambda m: m.x * IndexOnly(), {("x",): 4.0}),
        (lambda m: FloatOnly() - m.x, {("x",): -1.0, (): 0.5}),
        (lambda m: m.x + np.float32(1.5), {("x",): 1.0, (): 1.5}),
    ],
)
def test_variable_arithmetic(m, build, terms):
    e = build(m)
    assert type(e) is PyExpression
    assert poly(e) == terms
    assert e.environment == m.env


def test_variable_minus_itself_keeps_a_zero_entry(m):
    assert stored(m.x - m.x) == (0.0, [("x", 0.0)], [], [])


def test_variable_times_a_negative_number_has_offset_minus_zero(m):
    assert math.copysign(1.0, (m.x * -2).get_offset()) == -1.0
    assert math.copysign(1.0, (-m.x).get_offset()) == 1.0


@pytest.mark.parametrize("zero", [0, 0.0, -0.0, False])
def test_variable_times_zero_has_no_terms(m, zero):
    for e in (m.x * zero, zero * m.x):
        assert e.get_offset() == 0.0 and e.linear_items() == [] and list(e.items()) == []
        assert e.environment == m.env


@pytest.mark.parametrize(
    "op",
    [
        lambda u, v: u + v,
        lambda u, v: v + u,
        lambda u, v: u - v,
        lambda u, v: v - u,
        lambda u, v: u * v,
        lambda u, v: v * u,
        lambda u, v: u + (v + 1),
        lambda u, v: u - (v + 1),
        lambda u, v: u * (v + 1),
        lambda u, v: (v + 1) - u,
    ],
)
def test_variables_of_two_environments_do_not_mix(m, other, op):
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        op(m.x, other.y)


@pytest.mark.parametrize(
    "op",
    [
        lambda v: v + "a",
        lambda v: "a" + v,
        lambda v: v - "a",
        lambda v: "a" - v,
        lambda v: v * None,
        lambda v: [1] * v,
        lambda v: v / 2,
        lambda v: 2 / v,
        lambda v: +v,
        lambda v: abs(v),
        lambda v: 2**v,
    ],
)
def test_unsupported_variable_operations_fall_to_the_interpreter(m, op):
    with pytest.raises(TypeError):
        op(m.x)


def test_variable_is_always_true_and_in_place_rebinds(m):
    assert bool(m.x)
    v = m.x
    v += 1
    assert type(v) is PyExpression and v is not m.x
    assert poly(v) == {("x",): 1.0, (): 1.0}


# --- variable powers ----------------------------------------------------------------------


@pytest.mark.parametrize(
    "name,n,terms",
    [
        ("x", 0, {(): 1.0}),
        ("x", 1, {("x",): 1.0}),
        ("x", 5, {("x",): 1.0}),
        ("x", True, {("x",): 1.0}),
        ("s", 2, {(): 1.0}),
        ("s", 3, {("s",): 1.0}),
        ("i", 2, {("i", "i"): 1.0}),
        ("i", 3, {("i", "i", "i"): 1.0}),
        ("a", 4, {("a", "a", "a", "a"): 1.0}),
        # Binary and spin powers take a shortcut, so huge exponents return at once.
        ("x", 10**18, {("x",): 1.0}),
        ("s", 10**18, {(): 1.0}),
        ("s", 10**18 + 1, {("s",): 1.0}),
        ("x", 2**63 - 1, {("x",): 1.0}),
    ],
)
def test_variable_powers(m, name, n, terms):
    e = getattr(m, name) ** n
    assert type(e) is PyExpression and poly(e) == terms and e.environment == m.env


def test_power_of_an_inverted_binary_is_itself(m):
    nx = ~m.x
    assert poly(nx**5) == poly(nx**10**18) == {("~x",): 1.0}
    assert poly(pow(m.x, 2, None)) == poly(m.x**2)


@pytest.mark.parametrize(
    "call,error,match",
    [
        (lambda v: v**-1, ValueError, r"^Expected a non-negative number, received: -1$"),
        (lambda v: pow(v, 2, 5), PyVexaModelError, MODULO),
        (lambda v: pow(v, 2, 0), PyVexaModelError, MODULO),
        # The modulo is refused before the exponent is looked at.
        (lambda v: pow(v, -1, 5), PyVexaModelError, MODULO),
        (lambda v: pow(v, 2.0, 5), PyVexaModelError, MODULO),
        (lambda v: pow(v, "a", 5), PyVexaModelError, MODULO),
        # The exponent's own conversion error is raised unchanged.
        (lambda v: v**2.0, TypeError, None),
        (lambda v: v**"2", TypeError, None),
        (lambda v: v ** 2**63, OverflowError, None),
        # A modulo that is no integer declines, and the interpreter refuses.
        (lambda v: pow(v, 2, "a"), TypeError, None),
        (lambda v: pow(v, 2, 2.0), TypeError, None),
    ],
)
def test_variable_power_errors(m, call, error, match):
    with pytest.raises(error, match=match) as raised:
        call(m.x)
    if error is PyVexaModelError:
        assert type(raised.value) is PyVexaModelError


# --- inversion ----------------------------------------------------------------------------


def test_inversion_creates_the_partner_once(m):
    before = m.env.num_variables
    nx = ~m.x
    assert (nx.name, nx.vtype, nx.id) == ("~x", PyVtype.InvertedBinary, before)
    assert (nx.bounds.lower, nx.bounds.upper) == (0.0, 1.0)
    again, by_method = ~m.x, m.x.inv()
    assert again is not nx and by_method is not nx
    assert again.id == by_method.id == nx.id
    assert m.env.num_variables == before + 1
    back = ~nx
    assert back is not m.x and back.id == m.x.id and back.is_equal(m.x)
    assert (~~m.x).id == m.x.id
    assert m.env.num_variables == before + 1


@pytest.mark.parametrize("name", ["s", "i", "a"])
def test_inversion_of_other_types_is_unsupported(m, name):
    before = m.env.num_variables
    for invert in (lambda v: ~v, lambda v: v.inv()):
        with pytest.raises(PyUnsupportedOperationError, match="^unsupported operation: not$"):
            invert(getattr(m, name))
    assert m.env.num_variables == before


# --- variable comparisons: == between two variables is refused -------------------------


@pytest.mark.parametrize(
    "compare",
    [
        lambda u, v: u == v,
        lambda u, v: u == (v, "name"),
        lambda u, v: u != v,
        lambda u, v: u == Carrier(_v=v),
        lambda u, v: u in [v],
        lambda u, v: u == u.environment.get_variable(u.name),
    ],
)
def test_equality_of_two_variables_is_refused(m, other, compare):
    for v in (m.y, other.y):
        with pytest.raises(PyVexaModelError, match=EQ_REFUSAL) as raised:
            compare(m.x, v)
        assert type(raised.value) is PyVexaModelError


def test_host_lookups_meet_the_refusal_only_for_distinct_objects(m):
    assert m.x in [m.x] and {m.x: 1}[m.x] == 1
    twin = m.env.get_variable("x")
    assert hash(twin) == hash(m.x)
    with pytest.raises(PyVexaModelError, match=EQ_REFUSAL):
        {m.x: 1}[twin]


def test_variable_structural_equality(m):
    assert m.x.is_equal(m.x) and m.x.is_equal(other=m.env.get_variable("x"))
    assert not m.x.is_equal(m.y)
    assert m.x.is_equal(Carrier(_v=m.x))
    # The same id in a copy of the environment compares equal.
    (copy,) = PyExpression.deep_clone_many([m.x + 0])
    (x_copy,) = copy.variables()
    assert x_copy.environment.id != m.env.id
    assert x_copy.is_equal(m.x) and m.x.is_equal(x_copy)
    with pytest.raises(TypeError) as raised:
        m.x.is_equal(3)
    assert str(raised.value) == "argument 'other': Expected (Py)Variable"


def test_variable_equality_compares_environment_contents_one_sided(m, other):
    # Same id, environments of equal contents: equal, whatever their ids.
    assert m.x.is_equal(other.x)
    small, large = PyEnvironment(), PyEnvironment()
    xs = PyVariable("x", PyVtype.Binary, env=small)
    xl = PyVariable("x", PyVtype.Binary, env=large)
    PyVariable("y", PyVtype.Real, env=large)
    assert xs.is_equal(xl) and not xl.is_equal(xs)
    differs = PyEnvironment()
    xd = PyVariable("x", PyVtype.Integer, env=differs)
    assert not xs.is_equal(xd) and not xd.is_equal(xs)
