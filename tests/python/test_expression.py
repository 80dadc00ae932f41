"""PyExpression: creation, term access, printing, and iteration over terms."""

import math

import numpy as np
import pytest

from vexa_model import (
    PyConstant,
    PyEnvironment,
    PyExpression,
    PyExpressionIterator,
    PyHigherOrder,
    PyLinear,
    PyNoActiveEnvironmentFoundError,
    PyQuadratic,
    PyVariable,
    PyVtype,
)
from term_helpers import Carrier, FloatOnly, IndexOnly

NAN = float("nan")


def nan_term(v):
    """v with the coefficient NaN and offset 0 (a product with NaN would make the offset NaN too)."""
    big = v * 1e308 * 10
    return big - big


def names(variables):
    return [v.name for v in variables]


def walk(e):
    """The yielded terms as (kind, variable names, coefficient)."""
    out = []
    for term, coefficient in e.items():
        if isinstance(term, PyConstant):
            out.append(("c", [], coefficient))
        elif isinstance(term, PyLinear):
            out.append(("l", [term.var.name], coefficient))
        elif isinstance(term, PyQuadratic):
            out.append(("q", [term.var_a.name, term.var_b.name], coefficient))
        else:
            out.append(("h", names(term.vars), coefficient))
    return out


# --- creation ---------------------------------------------------------------


def test_class_is_a_builtin_with_its_text_signature():
    assert PyExpression.__module__ == "builtins"
    assert PyExpression.__text_signature__ == "(env=None)"


@pytest.mark.parametrize("args", [(), (None,)])
def test_constructor_uses_the_active_environment(args):
    env = PyEnvironment()
    with env:
        e = PyExpression(*args)
    assert e.environment == env
    assert e.get_offset() == 0.0 and e.num_variables == 0


@pytest.mark.parametrize("make", [PyExpression, lambda: PyExpression(None), lambda: PyExpression.const(1.0)])
def test_without_an_active_environment_nothing_is_created(make):
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        make()


def test_an_explicit_environment_wins_over_the_active_one():
    active, given = PyEnvironment(), PyEnvironment()
    with active:
        assert PyExpression(given).environment == given
        assert PyExpression(env=Carrier(_env=given)).environment == given
        assert PyExpression.const(2, env=given).environment == given


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: PyExpression(1), "argument 'env': Expected (Py)Environment"),
        (lambda: PyExpression(env="e"), "argument 'env': Expected (Py)Environment"),
        (lambda: PyExpression.const(1.0, 5), "argument 'env': Expected (Py)Environment"),
    ],
)
def test_environment_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_const_converts_val_first():
    # No environment is active, yet the value's error comes first.
    with pytest.raises(TypeError, match=r"^argument 'val': "):
        PyExpression.const("a")
    with pytest.raises(TypeError, match=r"^argument 'val': "):
        PyExpression.const(None, env=5)


@pytest.mark.parametrize(
    "val,offset",
    [(True, 1.0), (2.5, 2.5), (-3, -3.0), (2**53 + 1, 2.0**53), (-0.0, 0.0), (IndexOnly(), 4.0), (FloatOnly(), 0.5)],
)
def test_const_holds_only_an_offset(m, val, offset):
    e = PyExpression.const(val, m.env)
    assert e.get_offset() == offset and math.copysign(1.0, e.get_offset()) == math.copysign(1.0, offset)
    assert e.degree() == 0 and e.is_constant() and e.variables() == []
    assert e.linear_items() == [] and e.quadratic_items() == [] and e.higher_order_items() == []
    assert e.environment == m.env


def test_subclass_instances_come_from_the_constructor_only(m):
    class Sub(PyExpression):
        pass

    assert type(Sub(m.env)) is Sub
    assert type(Sub.const(1.0, m.env)) is PyExpression


# --- queries ------------------------------------------------------------------


def test_empty_expression_queries(m):
    e = PyExpression(m.env)
    assert e.get_offset() == 0.0
    assert e.variables() == [] and e.num_variables == 0
    assert e.degree() == 0 and e.is_constant()
    assert not e.has_quadratic() and not e.has_higher_order()
    assert e.linear_items() == [] and e.quadratic_items() == [] and e.higher_order_items() == []
    assert e.get_linear(m.x) == 0.0 and e.get_quadratic(m.x, m.y) == 0.0
    assert e.get_higher_order([m.x, m.y, m.z]) == 0.0


def test_term_lookups(m):
    e = 2 * m.x + 3 * m.x * m.y - 1.5 * m.i * m.i * m.j + 4 * m.a * m.b * m.c + 7
    assert e.get_offset() == 7.0
    assert e.get_linear(m.x) == 2.0 and e.get_linear(m.y) == 0.0
    assert e.get_quadratic(m.x, m.y) == e.get_quadratic(m.y, m.x) == 3.0
    assert e.get_quadratic(m.x, m.x) == 0.0
    # The order of the variables does not matter; a repeat does.
    assert e.get_higher_order([m.c, m.a, m.b]) == e.get_higher_order((m.a, m.b, m.c)) == 4.0
    assert e.get_higher_order([m.j, m.i, m.i]) == -1.5
    assert e.get_higher_order([m.i, m.j]) == 0.0
    # Only the higher-order store is consulted.
    assert e.get_higher_order([m.x]) == 0.0
    assert e.get_higher_order([m.x, m.y]) == 0.0
    assert e.get_higher_order([]) == 0.0
    assert e.get_linear(var=Carrier(_v=m.x)) == 2.0
    assert e.get_higher_order(vars=np.array([m.b, m.c, m.a], dtype=object)) == 4.0


def test_square_of_a_real_variable_is_looked_up_as_a_pair(m):
    e = m.a * m.a * 2.5
    assert e.get_quadratic(m.a, m.a) == 2.5
    assert e.quadratic_items()[0][2] == 2.5
    assert names(e.quadratic_items()[0][:2]) == ["a", "a"]


def test_lookups_use_the_id_alone(m):
    other = PyEnvironment()
    w = PyVariable("w", PyVtype.Real, env=other)  # id 0, like x
    e = 2 * m.x
    assert e.get_linear(w) == 2.0


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda e, m: e.get_linear(3), "argument 'var': Expected (Py)Variable"),
        (lambda e, m: e.get_quadratic(3, "a"), "argument 'u': Expected (Py)Variable"),
        (lambda e, m: e.get_quadratic(m.x, 3), "argument 'v': Expected (Py)Variable"),
        (lambda e, m: e.get_higher_order("xyz"), "argument 'vars': Can't extract `str` to `Vec`"),
        (lambda e, m: e.get_higher_order({m.x, m.y}), "argument 'vars': 'set' object cannot be cast as 'Sequence'"),
        (lambda e, m: e.get_higher_order(3), "argument 'vars': 'int' object cannot be cast as 'Sequence'"),
        (lambda e, m: e.get_higher_order([m.x, 1]), "argument 'vars': Expected (Py)Variable"),
    ],
)
def test_lookup_argument_errors(m, call, message):
    e = m.x + 1
    with pytest.raises(TypeError) as raised:
        call(e, m)
    assert str(raised.value) == message


def test_variables_in_order_of_first_appearance(m):
    # Linear store first (ascending id), then the quadratic pairs, then the higher-order keys.
    # x - x leaves x in the linear store with 0.0.
    e = m.x - m.x + m.z + m.y * m.z + m.i * m.j * m.k + m.c
    assert names(e.variables()) == ["x", "z", "c", "y", "i", "j", "k"]
    assert e.num_variables == len(e.variables()) == 7
    assert names((2 * m.x + 3 * m.x * m.y + m.y).variables()) == ["x", "y"]


def test_zero_linear_entry_still_counts_as_a_variable(m):
    e = m.x + m.y - m.x
    assert names(e.variables()) == ["x", "y"] and e.num_variables == 2
    assert [(v.name, c) for v, c in e.linear_items()] == [("x", 0.0), ("y", 1.0)]
    assert e.degree() == 1 and not e.is_constant()
    assert walk(e) == [("l", ["y"], 1.0)]


def test_inverted_partner_is_not_a_variable_of_the_expression(m):
    nx = ~m.x
    e = nx + 0
    assert e.variables() == [] and e.num_variables == 0
    assert [(v.name, c) for v, c in e.linear_items()] == [("~x", 1.0)]
    assert e.degree() == 1
    assert names((m.x + nx).variables()) == ["x"]


def test_item_lists(m):
    e = m.k * m.j * m.i * 2 + m.a * m.b - m.a * m.b + 3 * m.y * m.x + m.z - m.z
    assert [(v.name, c) for v, c in e.linear_items()] == [("z", 0.0)]
    # Pairs with the smaller id first; a 0.0 entry is listed.
    assert [(u.name, v.name, c) for u, v, c in e.quadratic_items()] == [("x", "y", 3.0), ("a", "b", 0.0)]
    assert [(names(vs), c) for vs, c in e.higher_order_items()] == [(["i", "j", "k"], 2.0)]
    repeated = m.j * m.i * m.j * m.i * m.j
    assert [(names(vs), c) for vs, c in repeated.higher_order_items()] == [(["i", "i", "j", "j", "j"], 1.0)]


@pytest.mark.parametrize(
    "build,degree,has_quadratic,has_higher_order",
    [
        (lambda m: PyExpression.const(4, m.env), 0, False, False),
        (lambda m: m.x + 1, 1, False, False),
        (lambda m: m.x - m.x, 1, False, False),
        (lambda m: m.x * m.y, 2, True, False),
        # A quadratic 0.0 entry keeps the store's pair: still quadratic.
        (lambda m: m.x * m.y - m.x * m.y, 2, True, False),
        (lambda m: m.x * m.y * m.z, 3, False, True),
        (lambda m: m.i * m.i * m.j * m.k, 4, False, True),
        # A higher-order term counts when its own bias is not zero.
        (lambda m: m.x * m.y * m.z - m.i * m.j * m.k, 3, False, True),
        (lambda m: m.x * m.y * m.z - m.x * m.y * m.z, 0, False, False),
        (lambda m: m.x * m.y * m.z - m.x * m.y * m.z + m.a * m.b, 2, True, False),
        (lambda m: m.x * m.y * m.z * NAN, 3, False, True),
        (lambda m: m.x * m.y * m.z * 0.0, 0, False, False),
    ],
)
def test_degree_and_tests(m, build, degree, has_quadratic, has_higher_order):
    e = build(m)
    assert e.degree() == degree
    assert e.is_constant() == (degree == 0)
    assert e.has_quadratic() == has_quadratic
    assert e.has_higher_order() == has_higher_order


def test_cancelled_higher_order_terms_are_still_listed(m):
    e = m.x * m.y * m.z - m.x * m.y * m.z
    assert [(names(vs), c) for vs, c in e.higher_order_items()] == [(["x", "y", "z"], 0.0)]
    assert e.get_higher_order([m.z, m.y, m.x]) == 0.0
    assert list(e.items()) == []
    assert names(e.variables()) == ["x", "y", "z"] and e.num_variables == 3


def test_queries_build_new_variable_objects(m):
    e = m.x + m.x * m.y
    first, second = e.variables(), e.variables()
    assert first[0] is not second[0] and first[0] is not m.x and first[0].is_equal(m.x)
    assert e.linear_items()[0][0] is not e.linear_items()[0][0]


def test_environment_property_gives_a_new_object_each_time(m):
    e = m.x + 1
    first, second = e.environment, e.environment
    assert first is not second
    assert first == second == m.env and first.id == m.env.id


# --- printing -----------------------------------------------------------------


@pytest.mark.parametrize(
    "build,text",
    [
        (lambda m: 2 * m.x - m.y + 3, "2 x - y + 3"),
        (lambda m: m.i * m.j - 1.5 * m.i * m.i, "-1.5 i^2 + i j"),
        (lambda m: m.x * m.y * m.z, "x y z"),
        (lambda m: m.x * m.y * m.z + 2 * m.x * m.y - m.x + 1, "x y z + 2 x y - x + 1"),
        (lambda m: m.i * m.i * m.j, "i^2 j"),
        (lambda m: -m.x, "-x"),
        (lambda m: m.x - 2 * m.y, "x - 2 y"),
        (lambda m: -m.x - m.y, "-x - y"),
        (lambda m: -2 * m.x + m.y, "-2 x + y"),
        (lambda m: 0.5 * m.x + 1e-7, "0.5 x + 0.0000001"),
        (lambda m: PyExpression.const(3, m.env), "3"),
        (lambda m: PyExpression.const(-3, m.env), "-3"),
        (lambda m: PyExpression.const(-2.5, m.env), "-2.5"),
        (lambda m: PyExpression(m.env), "0"),
        (lambda m: -PyExpression(m.env), "0"),
        (lambda m: m.x - m.x, "0"),
        (lambda m: 3 * m.i * m.i, "3 i^2"),
        (lambda m: m.i * m.j * m.k - m.i * m.i, "i j k - i^2"),
        (lambda m: 1.0000000000000002 * m.x, "1.0000000000000002 x"),
        (lambda m: 1e21 * m.x, "1000000000000000000000 x"),
        (lambda m: nan_term(m.x), "NaN x"),
        (lambda m: m.x * NAN, "NaN x + NaN"),
        (lambda m: m.x * 1e308 * 10 - m.y * 1e308 * 10, "inf x - inf y"),
        (lambda m: PyExpression.const(NAN, m.env), "NaN"),
        (lambda m: ~m.x + 0, "~x"),
        (lambda m: m.x * m.y - m.x * m.y + m.z, "z"),
    ],
)
def test_printed_form(m, build, text):
    assert str(build(m)) == text


def test_repr_is_the_default_object_representation(m):
    e = m.x + 1
    assert repr(e).startswith("<") and "PyExpression object at" in repr(e)


# --- term iteration -------------------------------------------------------------


def test_items_order_is_fixed_by_the_stores(m):
    for e in (5 + 3 * m.y * m.x + 2 * m.x, 2 * m.x + 5 + m.x * m.y * 3):
        assert walk(e) == [("l", ["x"], 2.0), ("q", ["x", "y"], 3.0), ("c", [], 5.0)]
    e = m.i * m.j * m.k + m.k + m.j * m.i - 4
    assert walk(e) == [("l", ["k"], 1.0), ("q", ["i", "j"], 1.0), ("h", ["i", "j", "k"], 1.0), ("c", [], -4.0)]


def test_items_leave_out_zero_terms_but_keep_nan(m):
    assert list((m.x - m.x).items()) == []
    assert list(PyExpression(m.env).items()) == []
    e = nan_term(m.x) + m.y
    got = walk(e)
    assert [k for k, _, _ in got] == ["l", "l"] and math.isnan(got[0][2]) and got[1][2] == 1.0


def test_item_pairs_are_base_class_terms_and_floats(m):
    e = m.x + m.x * m.y + m.x * m.y * m.z + 1
    kinds = [(type(term), type(coefficient)) for term, coefficient in e.items()]
    assert kinds == [(PyLinear, float), (PyQuadratic, float), (PyHigherOrder, float), (PyConstant, float)]


def test_term_accessors_give_new_variable_objects(m):
    (lin, _), (quad, _), (hi, _) = list((m.y + m.y * m.x + m.i * m.i * m.j).items())
    assert lin.var is not lin.var and lin.var.is_equal(m.y)
    assert quad.var_a.name == "x" and quad.var_b.name == "y"
    assert names(hi.vars) == ["i", "i", "j"] and hi.vars is not hi.vars
    square = next(iter((m.a * m.a).items()))[0]
    assert square.var_a.name == square.var_b.name == "a"


def test_term_texts(m):
    e = m.x + m.x * m.y + m.x * m.y * m.z + 1
    assert [str(term) for term, _ in e.items()] == [
        "Linear(x)", "Quadratic(x, y)", "HigherOrder(x, y, z)", "Constant()",
    ]


def test_match_patterns_bind_the_variables(m):
    seen = []
    for term, coefficient in (m.x + m.x * m.y + m.x * m.y * m.z + 1).items():
        match term:
            case PyLinear(v):
                seen.append(("l", v.name))
            case PyQuadratic(u, w):
                seen.append(("q", u.name, w.name))
            case PyHigherOrder(vs):
                seen.append(("h", *names(vs)))
            case PyConstant():
                seen.append(("c", coefficient))
    assert seen == [("l", "x"), ("q", "x", "y"), ("h", "x", "y", "z"), ("c", 1.0)]
    assert PyLinear.__match_args__ == ("var",)
    assert PyQuadratic.__match_args__ == ("var_a", "var_b")
    assert PyHigherOrder.__match_args__ == ("vars",)


def test_iterator_protocol(m):
    e = m.x + 1
    it = e.items()
    assert type(it) is PyExpressionIterator and iter(it) is it
    assert len(list(it)) == 2
    assert list(it) == [] and list(it) == []
    with pytest.raises(StopIteration):
        next(it)
    assert len(list(e.items())) == 2


def test_iterator_is_a_snapshot(m):
    e = m.x + 1
    it = e.items()
    e += m.y
    e *= 3
    assert [(term.var.name if isinstance(term, PyLinear) else None, c) for term, c in it] == [("x", 1.0), (None, 1.0)]


@pytest.mark.parametrize("cls", [PyExpressionIterator, PyConstant, PyLinear, PyQuadratic, PyHigherOrder])
def test_iteration_classes_have_no_constructor(cls):
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("cls", [PyConstant, PyLinear, PyQuadratic, PyHigherOrder])
def test_term_classes_may_be_subclassed(cls):
    class Sub(cls):
        pass

    assert issubclass(Sub, cls)


def test_iterator_class_is_final():
    with pytest.raises(TypeError):

        class Sub(PyExpressionIterator):
            pass
