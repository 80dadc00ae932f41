"""Expression operators: +, -, *, ** with their reflected and in-place forms."""

import math
import operator

import numpy as np
import pytest

from vexa_model import (
    PyDifferentEnvsError,
    PyEnvironment,
    PyExpression,
    PyModel,
    PySense,
    PyVexaModelError,
    PyVtype,
)
from term_helpers import MODULO, Carrier, FloatOnly, IndexOnly, poly, stored

NAN = float("nan")


# --- expression arithmetic ----------------------------------------------------------------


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


# --- in-place forms -----------------------------------------------------------------------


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


# --- subclasses ---------------------------------------------------------------------------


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


def test_a_subclass_keeps_its_own_unary_and_power_operators(m):
    class Sub(PyExpression):
        def __neg__(self):
            return "neg"

        def __pow__(self, n, modulo=None):
            return ("pow", n, modulo)

        def __ipow__(self, n):
            return ("ipow", n)

    s = Sub(m.env)
    assert -s == "neg" and s**2 == ("pow", 2, None) and pow(s, 2, 3) == ("pow", 2, 3)
    with pytest.raises(TypeError):
        (m.x + 1) ** Sub(m.env)
    s **= 5
    assert s == ("ipow", 5)


def test_unary_and_power_operators_on_an_objective_view():
    model = PyModel("m", PySense.Min, PyEnvironment())
    x = model.add_variable("x", PyVtype.Integer)
    model.objective = x + 1
    view = model.objective
    negated, squared = -view, view**2
    assert type(negated) is PyExpression and poly(negated) == {("x",): -1.0, (): -1.0}
    assert poly(squared) == {("x", "x"): 1.0, ("x",): 2.0, (): 1.0}
    assert poly(model.objective) == {("x",): 1.0, (): 1.0}
    alias = view
    view **= 2
    assert view is alias and poly(model.objective) == poly(squared)


def test_unary_operators_raise_while_the_receiver_changes(m):
    # Negation has no operand to defer to: a refused borrow raises, where
    # power declines and leaves the interpreter's TypeError.
    e = m.x + 1
    seen = []

    class Sneaky:
        def __float__(self):
            for op in (operator.neg, lambda v: v**2):
                try:
                    seen.append(type(op(e)).__name__)
                except (RuntimeError, TypeError) as error:
                    seen.append(type(error).__name__ + (": " + str(error) if type(error) is RuntimeError else ""))
            raise TypeError("no number")

    with pytest.raises(TypeError):
        e += Sneaky()
    # In place the receiver is borrowed exclusively; the plain `+` it falls
    # back to borrows it shared.
    assert seen == ["RuntimeError: Already mutably borrowed", "TypeError", "PyExpression", "TypeError"]
    assert poly(e) == {("x",): 1.0, (): 1.0}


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
