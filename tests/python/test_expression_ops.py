"""Operators of variables and expressions: arithmetic, powers, inversion,
comparisons, structural equality, and mixing environments."""

import math
import operator
from types import SimpleNamespace

import numpy as np
import pytest

from vexa_model import (
    PyBounds,
    PyDifferentEnvsError,
    PyEnvironment,
    PyExpression,
    PyUnbounded,
    PyUnsupportedOperationError,
    PyVariable,
    PyVexaModelError,
    PyVtype,
)
from term_helpers import Carrier, poly

NAN = float("nan")
EQ_REFUSAL = r"^cannot use '__eq__' on two PyVariables directly\. Use '\.is_equal'$"
MODULO = r"^the 'modulo' parameter is not supported\.$"


class IndexOnly:
    def __index__(self):
        return 4


class FloatOnly:
    def __float__(self):
        return 0.5


def make_vars(env):
    ns = SimpleNamespace(env=env)
    for name, vtype in [
        ("x", PyVtype.Binary), ("y", PyVtype.Binary), ("z", PyVtype.Binary),
        ("s", PyVtype.Spin), ("t", PyVtype.Spin),
        ("i", PyVtype.Integer), ("j", PyVtype.Integer), ("k", PyVtype.Integer),
    ]:
        setattr(ns, name, PyVariable(name, vtype, env=env))
    for name in ("a", "b", "c"):
        setattr(ns, name, PyVariable(name, PyVtype.Real, PyBounds(PyUnbounded, PyUnbounded), env=env))
    return ns


@pytest.fixture
def m():
    """Binary x, y, z; spin s, t; integer i, j, k; real a, b, c (ids in this order)."""
    return make_vars(PyEnvironment())


@pytest.fixture
def other():
    """The same variables in a second environment."""
    return make_vars(PyEnvironment())


def stored(e):
    """Every stored entry, zero entries included, and the offset."""
    return (
        e.get_offset(),
        [(v.name, c) for v, c in e.linear_items()],
        [(u.name, v.name, c) for u, v, c in e.quadratic_items()],
        sorted(([v.name for v in vs], c) for vs, c in e.higher_order_items()),
    )


# --- variable arithmetic ------------------------------------------------------------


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


# --- variable powers --------------------------------------------------------------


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


# --- inversion --------------------------------------------------------------------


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


# --- variable comparisons (constraints are not built yet: they decline) --------------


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


@pytest.mark.parametrize("operand", [3, 2.5, "a", None, (3, "cap"), (3, 4), (3,)])
def test_variable_equality_with_a_non_variable_declines(m, operand):
    assert (m.x == operand) is False
    assert (m.x != operand) is True
    assert (m.x == (m.x + 1)) is False
    # A pair whose second item is not a str is no operand: no refusal.
    assert (m.x == (m.y, 4)) is False


@pytest.mark.parametrize(
    "compare",
    [
        lambda u, v: u <= 3,
        lambda u, v: u >= 3,
        lambda u, v: 3 <= u,
        lambda u, v: u <= v,
        lambda u, v: u >= (v, "c"),
        lambda u, v: u < 3,
        lambda u, v: u > v,
        lambda u, v: u <= v + 1,
    ],
)
def test_variable_ordering_declines(m, compare):
    with pytest.raises(TypeError):
        compare(m.x, m.y)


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


# --- expression arithmetic ------------------------------------------------------------


@pytest.mark.parametrize(
    "build,terms",
    [
        (lambda e, m: e + 2, {("x",): 1.0, (): 3.0}),
        (lambda e, m: 2 + e, {("x",): 1.0, (): 3.0}),
        (lambda e, m: e - 2, {("x",): 1.0, (): -1.0}),
        (lambda e, m: 2 - e, {("x",): -1.0, (): 1.0}),
        (lambda e, m: e * 2, {("x",): 2.0, (): 2.0}),
        (lambda e, m: 2 * e, {("x",): 2.0, (): 2.0}),
        (lambda e, m: -e, {("x",): -1.0, (): -1.0}),
        (lambda e, m: e + m.y, {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        (lambda e, m: m.y - e, {("x",): -1.0, ("y",): 1.0, (): -1.0}),
        (lambda e, m: e - m.y, {("x",): 1.0, ("y",): -1.0, (): 1.0}),
        (lambda e, m: e * m.y, {("x", "y"): 1.0, ("y",): 1.0}),
        (lambda e, m: e + e, {("x",): 2.0, (): 2.0}),
        (lambda e, m: e * e, {("x",): 3.0, (): 1.0}),
        (lambda e, m: e + Carrier(_expr=e), {("x",): 2.0, (): 2.0}),
        (lambda e, m: e * Carrier(_v=m.y), {("x", "y"): 1.0, ("y",): 1.0}),
        (lambda e, m: e + True, {("x",): 1.0, (): 2.0}),
        (lambda e, m: e + IndexOnly(), {("x",): 1.0, (): 5.0}),
        (lambda e, m: FloatOnly() + e, {("x",): 1.0, (): 1.5}),
        (lambda e, m: e * np.float64(2.0), {("x",): 2.0, (): 2.0}),
        (lambda e, m: e - np.int32(1), {("x",): 1.0}),
        # An operand that carries both is an expression.
        (lambda e, m: e + Carrier(_expr=m.y + 10, _v=m.z), {("x",): 1.0, ("y",): 1.0, (): 11.0}),
    ],
)
def test_expression_arithmetic_returns_new_objects(m, build, terms):
    e = m.x + 1
    result = build(e, m)
    assert type(result) is PyExpression and result is not e
    assert poly(result) == terms
    assert poly(e) == {("x",): 1.0, (): 1.0}


def test_integers_become_floats(m):
    e = m.x + (2**53 + 1)
    assert e.get_offset() == 2.0**53
    with pytest.raises(TypeError):
        m.x + 10**400


def test_subtraction_keeps_cancelled_entries(m):
    e = m.x + m.a * m.b + m.i * m.j * m.k + 3
    d = e - e
    assert stored(d) == (0.0, [("x", 0.0)], [("a", "b", 0.0)], [(["i", "j", "k"], 0.0)])
    assert list(d.items()) == []


def test_negation_flips_the_sign_of_a_zero_offset(m):
    assert math.copysign(1.0, (-(m.x + 0)).get_offset()) == -1.0
    assert math.copysign(1.0, (-m.x).get_offset()) == 1.0


@pytest.mark.parametrize(
    "build,terms",
    [
        (lambda m: m.x * m.x, {("x",): 1.0}),
        (lambda m: (~m.x) * (~m.x), {("~x",): 1.0}),
        (lambda m: m.s * m.s, {(): 1.0}),
        (lambda m: m.i * m.i, {("i", "i"): 1.0}),
        (lambda m: m.x * ~m.x, {}),
        (lambda m: ~m.x * m.x, {}),
        (lambda m: (m.x * m.y) * ~m.x, {}),
        (lambda m: (m.x * m.y) * (~m.x * m.z), {}),
        (lambda m: (m.x * m.y) * (m.x * m.y), {("x", "y"): 1.0}),
        (lambda m: (m.s * m.t) * (m.s * m.t), {(): 1.0}),
        (lambda m: (m.i * m.j) * (m.i * m.j), {("i", "i", "j", "j"): 1.0}),
        (lambda m: (m.i * m.j * m.k) * (m.a * m.b * m.c), {("i", "j", "k", "a", "b", "c"): 1.0}),
        (lambda m: ~m.x * (~m.x * m.y), {("y", "~x", "~x"): 1.0}),
        (lambda m: (~m.x * ~m.x) * m.y, {("y", "~x"): 1.0}),
        (lambda m: (m.s * m.t) * m.s, {("t",): 1.0}),
        (lambda m: (m.s * m.t * m.x) * m.s, {("x", "t"): 1.0}),
        (lambda m: (m.x * m.y) * m.x, {("x", "y"): 1.0}),
        (lambda m: (m.x + m.y) ** 2, {("x",): 1.0, ("y",): 1.0, ("x", "y"): 2.0}),
        (lambda m: (m.s + m.t) ** 2, {("s", "t"): 2.0, (): 2.0}),
        (lambda m: (m.i + 1) ** 2, {("i",): 2.0, ("i", "i"): 1.0, (): 1.0}),
        (lambda m: 3 * (m.x + m.a * m.b) - (m.x + m.a * m.b) * 3, {}),
    ],
)
def test_products_reduce_by_variable_type(m, build, terms):
    assert poly(build(m)) == terms


def test_product_with_zero_keeps_empty_stores(m):
    e = m.x + m.a * m.b + m.i * m.j * m.k + 5
    for zero in (0, 0.0, -0.0):
        p = e * zero
        assert stored(p) == (0.0, [], [], [])
        assert p.degree() == 0 and not p.has_quadratic()
    # An infinite offset times zero is NaN.
    assert math.isnan(((m.x + float("inf")) * 0.0).get_offset())


def test_product_with_nan_keeps_every_entry(m):
    p = (m.x + m.a * m.b + 5) * NAN
    offset, linear, quadratic, _ = stored(p)
    assert math.isnan(offset) and [n for n, _ in linear] == ["x"] and math.isnan(linear[0][1])
    assert [(u, v) for u, v, _ in quadratic] == [("a", "b")] and math.isnan(quadratic[0][2])


def test_higher_order_product_with_cancelled_zero_entry(m):
    # u*v*w scaled by the left's offset 0 is added after x*y*z scaled by 2
    # created the higher-order store, so its key stays with 0.0.
    p = (m.i + m.i * m.j * m.k) * (m.a * m.b * m.c + 2)
    assert (["a", "b", "c"], 0.0) in stored(p)[3]
    q = (m.i + m.i * m.j * m.k + 1) * (m.a * m.b * m.c + 2)
    assert (["a", "b", "c"], 1.0) in stored(q)[3]


@pytest.mark.parametrize(
    "op",
    [
        lambda e, f: e + f,
        lambda e, f: e - f,
        lambda e, f: e * f,
        lambda e, f: f + e,
        lambda e, f: f - e,
        lambda e, f: f * e,
    ],
)
def test_expressions_of_two_environments_do_not_mix(m, other, op):
    e = m.x + 1
    for f in (other.y + 1, other.y, PyExpression.const(3, other.env)):
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            op(e, f)
    assert poly(e) == {("x",): 1.0, (): 1.0}


def test_a_raised_error_stops_the_reflected_operator(m, other):
    called = []

    class Reflecting(Carrier):
        def __radd__(self, left):
            called.append(left)
            return "reflected"

    with pytest.raises(PyDifferentEnvsError):
        (m.x + 1) + Reflecting(_expr=other.x + 1)
    with pytest.raises(PyDifferentEnvsError):
        m.x + Reflecting(_v=other.x)
    assert called == []
    # A receiver that declines does let the interpreter try the reflection.
    assert (m.x + 1) + Reflecting() == "reflected"


def test_a_copied_environment_is_another_environment(m):
    e = m.x + 1
    (copy,) = PyExpression.deep_clone_many([e])
    with pytest.raises(PyDifferentEnvsError):
        e * copy


@pytest.mark.parametrize(
    "op",
    [
        lambda e: e + "a",
        lambda e: "a" + e,
        lambda e: e - "a",
        lambda e: e * [1],
        lambda e: e / 2,
        lambda e: 2 / e,
        lambda e: +e,
        lambda e: abs(e),
        lambda e: 2**e,
        lambda e: e**2.0,
        lambda e: e ** 2**63,
        lambda e: e**"2",
        lambda e: pow(e, 2, "a"),
        # The exponent of an expression is converted before the modulo is looked at.
        lambda e: pow(e, 2.0, 5),
        lambda e: pow(e, "a", 5),
        lambda e: float(e),
    ],
)
def test_unsupported_expression_operations_raise_type_error(m, op):
    with pytest.raises(TypeError):
        op(m.x + 1)


@pytest.mark.parametrize(
    "n,terms",
    [
        (0, {(): 1.0}),
        (1, {("i",): 1.0, (): 1.0}),
        (True, {("i",): 1.0, (): 1.0}),
        (2, {("i",): 2.0, ("i", "i"): 1.0, (): 1.0}),
        (3, {("i",): 3.0, ("i", "i"): 3.0, ("i", "i", "i"): 1.0, (): 1.0}),
    ],
)
def test_expression_powers(m, n, terms):
    e = m.i + 1
    p = e**n
    assert type(p) is PyExpression and p is not e
    assert poly(p) == terms and p.environment == m.env
    assert poly(e) == {("i",): 1.0, (): 1.0}


def test_power_zero_drops_every_store(m):
    p = (m.x + m.a * m.b + m.i * m.j * m.k) ** 0
    assert stored(p) == (1.0, [], [], [])
    assert stored(PyExpression(m.env) ** 0) == (1.0, [], [], [])


@pytest.mark.parametrize(
    "call,error,match",
    [
        (lambda e: e**-1, ValueError, r"^Expected a non-negative number, received: -1$"),
        (lambda e: pow(e, -1, 5), PyVexaModelError, MODULO),
        (lambda e: pow(e, 2, 5), PyVexaModelError, MODULO),
        (lambda e: pow(e, 2, 0), PyVexaModelError, MODULO),
        (lambda e: pow(e, 2, 1), PyVexaModelError, MODULO),
    ],
)
def test_expression_power_errors(m, call, error, match):
    e = m.x + 1
    with pytest.raises(error, match=match):
        call(e)
    assert poly(e) == {("x",): 1.0, (): 1.0}
    assert poly(pow(e, 2, None)) == poly(e**2)


# --- in-place forms -----------------------------------------------------------------


@pytest.mark.parametrize(
    "apply,terms",
    [
        (lambda e, m: e.__iadd__(1), {("x",): 1.0, (): 2.0}),
        (lambda e, m: e.__isub__(m.y), {("x",): 1.0, ("y",): -1.0, (): 1.0}),
        (lambda e, m: e.__imul__(m.y + 1), {("x",): 1.0, ("y",): 1.0, ("x", "y"): 1.0, (): 1.0}),
        (lambda e, m: e.__ipow__(2), {("x",): 3.0, (): 1.0}),
        (lambda e, m: e.__ipow__(0), {(): 1.0}),
        (lambda e, m: e.__iadd__(Carrier(_v=m.y)), {("x",): 1.0, ("y",): 1.0, (): 1.0}),
    ],
)
def test_in_place_operators_change_the_receiver(m, apply, terms):
    e = m.x + 1
    alias = e
    assert apply(e, m) is e
    assert alias is e and poly(alias) == terms


def test_in_place_statements_keep_the_object(m):
    e = m.x + 1
    alias = e
    e += 1
    e -= m.y
    e *= 2
    e **= 1
    assert e is alias and poly(alias) == {("x",): 2.0, ("y",): -2.0, (): 4.0}


@pytest.mark.parametrize(
    "method,statement,terms",
    [
        ("__iadd__", operator.iadd, {("x",): 2.0, (): 2.0}),
        ("__isub__", operator.isub, {}),
        ("__imul__", operator.imul, {("x",): 3.0, (): 1.0}),
    ],
)
def test_in_place_with_itself_falls_back_to_the_plain_operator(m, method, statement, terms):
    e = m.x + 1
    assert getattr(e, method)(e) is NotImplemented
    result = statement(e, e)  # what `e += e` binds to e
    assert result is not e
    assert poly(result) == terms
    assert poly(e) == {("x",): 1.0, (): 1.0}


@pytest.mark.parametrize(
    "apply",
    [
        lambda e, f: e.__iadd__(f),
        lambda e, f: e.__isub__(f),
        lambda e, f: e.__imul__(f),
    ],
)
def test_failed_in_place_operation_leaves_the_receiver(m, other, apply):
    e = m.x + 1
    for f in (other.y, other.y + 1):
        with pytest.raises(PyDifferentEnvsError):
            apply(e, f)
    assert stored(e) == (1.0, [("x", 1.0)], [], [])


@pytest.mark.parametrize(
    "apply,error",
    [
        (lambda e: e.__ipow__(-1), ValueError),
        (lambda e: e.__ipow__(2, 5), PyVexaModelError),
    ],
)
def test_failed_in_place_power_leaves_the_receiver(m, apply, error):
    e = m.x + 1
    with pytest.raises(error):
        apply(e)
    assert poly(e) == {("x",): 1.0, (): 1.0}


def test_in_place_power_with_a_bad_exponent_falls_back(m):
    e = m.x + 1
    assert e.__ipow__(2.0) is NotImplemented
    with pytest.raises(TypeError):
        e **= 2.0
    assert poly(e) == {("x",): 1.0, (): 1.0}


@pytest.mark.parametrize("operand", ["a", None, [1]])
def test_in_place_with_a_bad_operand_declines(m, operand):
    e = m.x + 1
    assert e.__iadd__(operand) is NotImplemented
    with pytest.raises(TypeError):
        e += operand


# --- subclasses -------------------------------------------------------------------


def test_operators_on_a_subclass_return_the_base_class(m):
    class Sub(PyExpression):
        pass

    e = Sub(m.env)
    e += m.x
    assert type(e) is Sub
    for result in (e + 1, 1 + e, e - 1, 1 - e, e * 2, 2 * e, -e, e**2, m.y + e, m.y * e, m.y - e):
        assert type(result) is PyExpression
    alias = e
    e *= 3
    assert e is alias and type(e) is Sub


# --- expression comparisons (constraints are not built yet: they decline) ------------


@pytest.mark.parametrize("operand", [3, "text", None, (3, "cap"), (3, 4), 2.5])
def test_expression_equality_declines(m, operand):
    e = m.x + 1
    assert (e == operand) is False and (operand == e) is False
    assert (e != operand) is True


def test_expression_equality_falls_back_to_identity(m):
    e = m.x + 1
    assert (e == e) is True and (e != e) is False
    f = m.x + 1
    assert (e == f) is False and (e != f) is True
    assert (e == m.x) is False and (m.x == e) is False


@pytest.mark.parametrize(
    "compare",
    [
        lambda e, m: e <= 3,
        lambda e, m: e >= 3,
        lambda e, m: 3 >= e,
        lambda e, m: e <= m.y,
        lambda e, m: e >= e,
        lambda e, m: e < 3,
        lambda e, m: e > 3,
        lambda e, m: e <= (3, "cap"),
    ],
)
def test_expression_ordering_declines(m, compare):
    with pytest.raises(TypeError):
        compare(m.x + 1, m)


def test_expressions_are_unhashable(m):
    with pytest.raises(TypeError):
        hash(m.x + 1)


# --- is_equal and equal_contents --------------------------------------------------------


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


# --- the algebra agrees with arithmetic on numbers ----------------------------------------


def random_tree(rng, leaves, depth):
    """A random formula over the leaves, as a function of a leaf -> value map."""
    if depth == 0 or rng.random() < 0.25:
        if rng.random() < 0.2:
            c = rng.choice([-2, -1, 0, 0.5, 1, 3])
            return lambda get: c
        leaf = rng.choice(leaves)
        return lambda get: get(leaf)
    op = rng.choice(["+", "-", "*", "*", "neg", "pow"])
    left = random_tree(rng, leaves, depth - 1)
    if op == "neg":
        return lambda get: -left(get)
    if op == "pow":
        n = rng.choice([0, 1, 2, 3])
        return lambda get: left(get) ** n
    right = random_tree(rng, leaves, depth - 1)
    if op == "+":
        return lambda get: left(get) + right(get)
    if op == "-":
        return lambda get: left(get) - right(get)
    return lambda get: left(get) * right(get)


def test_expressions_evaluate_like_numbers(m):
    import random

    rng = random.Random(20240611)
    nx, ny = ~m.x, ~m.y
    leaves = ["x", "y", "z", "s", "t", "i", "j", "a", "b", "~x", "~y"]
    objects = {**{n: getattr(m, n) for n in leaves if not n.startswith("~")}, "~x": nx, "~y": ny}
    domains = {"x": [0, 1], "y": [0, 1], "z": [0, 1], "s": [-1, 1], "t": [-1, 1],
               "i": [0, 1, 2, 3], "j": [0, 2, 5], "k": [0], "a": [-1.5, 0.5, 2], "b": [-2, 1], "c": [0]}
    for _ in range(300):
        formula = random_tree(rng, leaves, 3)
        built = formula(lambda leaf: objects[leaf])
        if not isinstance(built, PyExpression):
            built = PyExpression(m.env) + built
        for _ in range(3):
            values = {n: rng.choice(d) for n, d in domains.items()}
            numbers = {**values, "~x": 1 - values["x"], "~y": 1 - values["y"]}
            expected = formula(lambda leaf: numbers[leaf])
            got = built.evaluate_sample(values)
            assert math.isclose(got, expected, rel_tol=1e-12, abs_tol=1e-9), (str(built), values)
