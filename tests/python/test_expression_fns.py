"""PyExpression.evaluate_sample, substitute, separate and deep_clone_many."""

import math
from collections import OrderedDict

import pytest

from vexa_model import PyDifferentEnvsError, PyEnvironment, PyExpression, PyVariableNotExistingError
from term_helpers import Carrier, make_vars, poly

NAN = float("nan")


@pytest.fixture
def m():
    """Binary x, y; spin s; integer i; real a, b, c: the variables every sample names."""
    return make_vars(PyEnvironment(), "xysiabc")


@pytest.fixture
def other():
    return make_vars(PyEnvironment(), "xysiabc")


def full(m, **values):
    """A sample for every variable of m's environment: 0 unless given."""
    sample = {name: 0.0 for name in ("x", "y", "s", "i", "a", "b", "c")}
    sample.update(values)
    return sample


# --- evaluate_sample -------------------------------------------------------------------


@pytest.mark.parametrize(
    "build,values,expected",
    [
        (lambda m: 2 * m.x + 3 * m.y + 1, {"x": 1, "y": 2}, 9.0),
        (lambda m: m.a * m.b + 0.5 * m.c, {"a": 3, "b": -2, "c": 4}, -4.0),
        (lambda m: 2 * m.a * m.b * m.c - 1, {"a": 1, "b": 2, "c": 3}, 11.0),
        (lambda m: m.i**3, {"i": 3}, 27.0),
        (lambda m: m.s * 4 + m.x, {"s": -1, "x": True}, -3.0),
        # Values are taken as they are: no test against type or bounds.
        (lambda m: m.x * 1.0, {"x": 7.5}, 7.5),
        (lambda m: PyExpression.const(2.5, m.env), {}, 2.5),
    ],
)
def test_evaluate_by_names(m, build, values, expected):
    assert build(m).evaluate_sample(full(m, **values)) == expected


def test_evaluate_with_variable_keys_and_mixed_keys(m):
    e = 2 * m.x + m.a
    sample = {m.x: 1.0, m.y: 0.0, m.s: 1.0, m.i: 0.0, "a": 5.0, "b": 0.0, Carrier(_v=m.c): 0.0}
    assert e.evaluate_sample(sample) == 7.0
    assert type(e.evaluate_sample(sample=OrderedDict(sample))) is float


def test_a_dict_subclass_is_read_through_its_storage(m):
    class Guarded(dict):
        def items(self):
            raise AssertionError("items")

        def keys(self):
            raise AssertionError("keys")

        def __iter__(self):
            raise AssertionError("iter")

    assert (m.a + 1).evaluate_sample(Guarded(full(m, a=2))) == 3.0


def test_keys_of_another_environment_count_by_name(m, other):
    e = 2 * m.x + m.a
    sample = {getattr(other, n): v for n, v in full(m, x=1, a=3).items()}
    assert e.evaluate_sample(sample) == 5.0


def test_a_later_entry_for_the_same_name_wins(m):
    e = m.a + 0
    base = full(m)
    del base["a"]
    assert e.evaluate_sample({**base, "a": 1.0, m.a: 2.0}) == 2.0
    assert e.evaluate_sample({**base, m.a: 2.0, "a": 3.0}) == 3.0
    assert e.evaluate_sample({"a": 4.0, **base, m.a: 5.0}) == 5.0


def test_every_variable_of_the_environment_needs_a_value(m):
    e = m.x + 0
    sample = full(m)
    del sample["i"]
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: i$"):
        e.evaluate_sample(sample)
    # The first missing one in environment order is named.
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: y$"):
        e.evaluate_sample({"x": 1.0})
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: x$"):
        e.evaluate_sample({})


def test_extra_keys_are_ignored(m):
    assert (m.x + 1).evaluate_sample({**full(m, x=1), "nobody": 5.0, "~x": 3.0}) == 2.0


def test_an_inverted_binary_takes_one_minus_its_counterpart(m):
    nx = ~m.x
    e = 10 * nx + m.x
    assert e.evaluate_sample(full(m, x=1)) == 1.0
    assert e.evaluate_sample(full(m, x=0)) == 10.0
    # A value given for the inverted variable itself is ignored.
    assert e.evaluate_sample({**full(m, x=1), "~x": 1.0}) == 1.0
    assert e.evaluate_sample({**full(m, x=1), nx: 1.0}) == 1.0
    # A sample that names only ~x lacks x.
    sample = full(m)
    del sample["x"]
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: x$"):
        e.evaluate_sample({**sample, "~x": 0.0})


def test_an_environment_without_variables_gives_the_offset():
    env = PyEnvironment()
    assert PyExpression.const(4.25, env).evaluate_sample({}) == 4.25
    assert PyExpression(env).evaluate_sample({"anything": 1.0}) == 0.0


def test_nan_values_propagate(m):
    assert math.isnan((m.a + 1).evaluate_sample(full(m, a=NAN)))


@pytest.mark.parametrize(
    "sample,needle",
    [
        ({1: 2.0}, "keys have to be 'str' or 'Variable'"),
        ({None: 2.0}, "keys have to be 'str' or 'Variable'"),
        ({"x": "a"}, "failed to extract field SampleIn::Dict.0"),
        ([("x", 1.0)], "'list' object cannot be cast as 'dict'"),
        (3, "'int' object cannot be cast as 'dict'"),
    ],
)
def test_sample_argument_errors(m, sample, needle):
    with pytest.raises(TypeError) as raised:
        (m.x + 1).evaluate_sample(sample)
    text = str(raised.value)
    assert text.startswith(
        "argument 'sample': failed to extract enum SampleIn ('Sample | Dict')\n- variant Sample (Sample): "
    )
    assert "\n- variant Dict (Dict): " in text
    assert needle in text


# --- substitute ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "build,target,replacement,terms",
    [
        (lambda m: 2 * m.a + 3, "a", lambda m: m.b + 1, {("b",): 2.0, (): 5.0}),
        (lambda m: 4 * m.a * m.b, "a", lambda m: 2 * m.c, {("b", "c"): 8.0}),
        (lambda m: m.a * m.a, "a", lambda m: m.b + 1, {("b",): 2.0, ("b", "b"): 1.0, (): 1.0}),
        (lambda m: 2 * m.a * m.b * m.c, "b", lambda m: PyExpression.const(3, m.env), {("a", "c"): 6.0}),
        (lambda m: 2 * m.a + 1, "a", lambda m: m.b, {("b",): 2.0, (): 1.0}),
        (lambda m: 2 * m.a + 1, "a", lambda m: Carrier(_v=m.b), {("b",): 2.0, (): 1.0}),
        (lambda m: 2 * m.a + 1, "a", lambda m: Carrier(_expr=m.b - 1), {("b",): 2.0, (): -1.0}),
        # The reductions of products apply: y*y is y for a binary y.
        (lambda m: m.x * m.y, "x", lambda m: m.y, {("y",): 1.0}),
        (lambda m: m.x * m.y + m.x, "x", lambda m: ~m.y, {("~y",): 1.0}),
        (lambda m: m.s * m.a, "a", lambda m: m.s, {(): 1.0}),
        # A variable that does not occur: the same terms and offset.
        (lambda m: 2 * m.a * m.b + m.c + 4, "x", lambda m: m.y, {("c",): 1.0, ("a", "b"): 2.0, (): 4.0}),
    ],
)
def test_substitute(m, build, target, replacement, terms):
    e = build(m)
    before = poly(e)
    result = e.substitute(getattr(m, target), replacement(m))
    assert type(result) is PyExpression and result is not e
    assert poly(result) == terms
    assert result.environment == m.env
    assert poly(e) == before


def test_substitute_by_keyword_and_into_itself(m):
    e = m.a + 1
    result = e.substitute(target=m.a, replacement=e)
    assert poly(result) == {("a",): 1.0, (): 2.0}
    assert poly(e) == {("a",): 1.0, (): 1.0}


def test_substitute_drops_zero_entries(m):
    e = m.a * m.b - m.a * m.b + m.c - m.c + 1
    result = e.substitute(m.x, m.y)
    assert result.linear_items() == [] and result.quadratic_items() == []
    assert poly(result) == {(): 1.0}
    # The stores that held only 0.0 entries are absent, not empty.
    assert result.is_equal(PyExpression.const(1, m.env))


def test_a_wrapper_with_both_attributes_replaces_as_a_variable(m):
    both = Carrier(_v=m.b, _expr=m.c + 5)
    assert poly((2 * m.a).substitute(m.a, both)) == {("b",): 2.0}


@pytest.mark.parametrize(
    "target,replacement",
    [
        (lambda m, o: o.a, lambda m, o: m.b),
        (lambda m, o: o.x, lambda m, o: m.b),  # even when the target does not occur
        (lambda m, o: m.a, lambda m, o: o.b),
        (lambda m, o: m.a, lambda m, o: o.b + 1),
        (lambda m, o: m.a, lambda m, o: PyExpression.const(3, o.env)),
    ],
)
def test_substitute_refuses_other_environments(m, other, target, replacement):
    e = 2 * m.a + 1
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        e.substitute(target(m, other), replacement(m, other))
    assert poly(e) == {("a",): 2.0, (): 1.0}


def test_substitute_argument_errors(m):
    e = m.a + 1
    with pytest.raises(TypeError) as raised:
        e.substitute(3, m.b)
    assert str(raised.value) == "argument 'target': Expected (Py)Variable"
    with pytest.raises(TypeError) as raised:
        e.substitute(m.a, 3)
    text = str(raised.value)
    assert text.startswith("argument 'replacement': failed to extract enum Replacement ('Var | Expr')\n")
    assert (
        "- variant Var (Var): TypeError: failed to extract field Replacement::Var.0, "
        "caused by TypeError: Expected (Py)Variable" in text
    )
    assert (
        "- variant Expr (Expr): TypeError: failed to extract field Replacement::Expr.0, "
        "caused by TypeError: Expected (Py)Expression" in text
    )


# --- separate --------------------------------------------------------------------------


def test_separate_by_one_variable(m):
    e = 3 * m.a * m.b + 2 * m.a + 5 * m.c + 7
    involving, rest = e.separate([m.a])
    assert poly(involving) == {("a",): 2.0, ("a", "b"): 3.0}
    assert poly(rest) == {("c",): 5.0, (): 7.0}
    assert involving.get_offset() == 0.0
    assert involving.environment == rest.environment == m.env


@pytest.mark.parametrize(
    "listed,first,second",
    [
        ([], set(), {("a",), ("a", "b"), ("b", "c"), ("a", "b", "c"), ("i",), ()}),
        (["a"], {("a",), ("a", "b"), ("a", "b", "c")}, {("b", "c"), ("i",), ()}),
        (["b"], {("a", "b"), ("b", "c"), ("a", "b", "c")}, {("a",), ("i",), ()}),
        (["c", "c"], {("b", "c"), ("a", "b", "c")}, {("a",), ("a", "b"), ("i",), ()}),
        (["a", "b", "c", "i"], {("a",), ("a", "b"), ("b", "c"), ("a", "b", "c"), ("i",)}, {()}),
    ],
)
def test_separate_routes_each_term(m, listed, first, second):
    e = m.a + m.a * m.b + m.b * m.c + m.a * m.b * m.c + m.i + 9
    involving, rest = e.separate(tuple(getattr(m, n) for n in listed))
    assert set(poly(involving)) == first
    assert set(poly(rest)) == second
    assert rest.get_offset() == 9.0


def test_separate_returns_a_tuple_of_new_expressions(m):
    e = m.a + 1
    result = e.separate(variables=[])
    assert type(result) is tuple and len(result) == 2
    involving, rest = result
    assert type(involving) is PyExpression and type(rest) is PyExpression
    assert list(involving.items()) == [] and involving.get_offset() == 0.0
    assert poly(rest) == {("a",): 1.0, (): 1.0} and rest is not e


def test_zero_terms_go_to_neither_side_and_nan_to_its_own(m):
    big = m.b * 1e308 * 10
    e = m.a - m.a + m.a * m.c - m.a * m.c + (big - big) + 1
    involving, rest = e.separate([m.a])
    assert involving.linear_items() == [] and involving.quadratic_items() == []
    assert [v.name for v, _ in rest.linear_items()] == ["b"] and math.isnan(rest.get_linear(m.b))
    assert rest.quadratic_items() == []


def test_listing_an_inverted_binary_selects_its_own_terms(m):
    nx = ~m.x
    e = 2 * nx + 3 * m.x + nx * m.y + m.x * m.a
    involving, rest = e.separate([nx])
    assert poly(involving) == {("~x",): 2.0, ("y", "~x"): 1.0}
    assert poly(rest) == {("x",): 3.0, ("x", "a"): 1.0}


def test_separate_refuses_variables_of_another_environment(m, other):
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        (m.a + 1).separate([m.a, other.b])


@pytest.mark.parametrize(
    "variables,message",
    [
        ("ab", "argument 'variables': Can't extract `str` to `Vec`"),
        (3, "argument 'variables': 'int' object cannot be cast as 'Sequence'"),
        (None, "argument 'variables': 'NoneType' object cannot be cast as 'Sequence'"),
        ([1], "argument 'variables': Expected (Py)Variable"),
    ],
)
def test_separate_argument_errors(m, variables, message):
    with pytest.raises(TypeError) as raised:
        (m.a + 1).separate(variables)
    assert str(raised.value) == message


def test_separate_refuses_a_generator(m):
    with pytest.raises(TypeError, match="cannot be cast as 'Sequence'"):
        (m.a + 1).separate(v for v in [m.a])


# --- deep_clone_many -------------------------------------------------------------------


def test_deep_clone_many_of_nothing():
    assert PyExpression.deep_clone_many([]) == []
    assert PyExpression.deep_clone_many(exprs=()) == []


def test_deep_clone_many_shares_one_new_environment(m):
    e = 2 * m.a * m.b + m.x + 3
    f = m.c - 1
    copies = PyExpression.deep_clone_many([e, f, e])
    assert len(copies) == 3 and all(type(c) is PyExpression for c in copies)
    assert copies[0] is not copies[2]
    ids = {c.environment.id for c in copies}
    assert len(ids) == 1 and m.env.id not in ids
    new_env = copies[0].environment
    assert [v.name for v in new_env.variables()] == [v.name for v in m.env.variables()]
    assert [v.id for v in copies[0].variables()] == [v.id for v in e.variables()]
    assert poly(copies[0]) == poly(e) and poly(copies[1]) == poly(f)
    assert copies[0].equal_contents(e) and e.equal_contents(copies[0])
    assert not copies[0].is_equal(e)
    # The copies are independent of the originals.
    copies[1] += 1
    assert poly(f) == {("c",): 1.0, (): -1.0}


def test_deep_clone_many_is_static(m):
    e = m.a + 1
    (copy,) = e.deep_clone_many([e])
    assert copy.environment.id != m.env.id and poly(copy) == poly(e)


def test_deep_clone_many_accepts_carriers_and_subclasses(m):
    class Sub(PyExpression):
        pass

    s = Sub(m.env)
    s += m.a
    copies = PyExpression.deep_clone_many((Carrier(_expr=m.a + 1), s))
    assert [type(c) for c in copies] == [PyExpression, PyExpression]


def test_deep_clone_many_refuses_two_environments(m, other):
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        PyExpression.deep_clone_many([m.a + 1, other.a + 1])
    with pytest.raises(PyDifferentEnvsError):
        PyExpression.deep_clone_many([m.a + 1, PyExpression.deep_clone_many([m.a + 1])[0]])


@pytest.mark.parametrize(
    "exprs,message",
    [
        ("ab", "argument 'exprs': Can't extract `str` to `Vec`"),
        (3, "argument 'exprs': 'int' object cannot be cast as 'Sequence'"),
        ([1], "argument 'exprs': Expected (Py)Expression"),
    ],
)
def test_deep_clone_many_argument_errors(exprs, message):
    with pytest.raises(TypeError) as raised:
        PyExpression.deep_clone_many(exprs)
    assert str(raised.value) == message


def test_deep_clone_many_refuses_a_variable_item(m):
    with pytest.raises(TypeError) as raised:
        PyExpression.deep_clone_many([m.a + 1, m.a])
    assert str(raised.value) == "argument 'exprs': Expected (Py)Expression"


# --- results of subclasses -------------------------------------------------------------


def test_results_are_of_the_base_class(m):
    class Sub(PyExpression):
        pass

    e = Sub(m.env)
    e += m.a * m.b + 1
    assert type(e.substitute(m.a, m.c)) is PyExpression
    assert [type(p) for p in e.separate([m.a])] == [PyExpression, PyExpression]


# --- substitution and separation agree with evaluation ----------------------------------


def random_expression(rng, m, depth):
    if depth == 0 or rng.random() < 0.3:
        if rng.random() < 0.2:
            return PyExpression.const(rng.choice([-2, 0.5, 3]), m.env)
        return getattr(m, rng.choice("xysiabc")) + 0
    left, right = random_expression(rng, m, depth - 1), random_expression(rng, m, depth - 1)
    return {"+": left + right, "-": left - right, "*": left * right}[rng.choice("+-**")]


def test_substitute_and_separate_agree_with_evaluation(m):
    import random

    rng = random.Random(7)
    domains = {"x": [0, 1], "y": [0, 1], "s": [-1, 1], "i": [0, 1, 3], "a": [-1.5, 2], "b": [0.5, -1], "c": [1, 4]}
    for _ in range(200):
        e = random_expression(rng, m, 3)
        target = rng.choice("xysiabc")
        replacement = random_expression(rng, m, 2)
        substituted = e.substitute(getattr(m, target), replacement)
        listed = [getattr(m, n) for n in rng.sample("xysiabc", rng.randint(0, 3))]
        involving, rest = e.separate(listed)
        for _ in range(3):
            values = {n: float(rng.choice(d)) for n, d in domains.items()}
            original = e.evaluate_sample(values)
            assert math.isclose(
                involving.evaluate_sample(values) + rest.evaluate_sample(values), original, abs_tol=1e-9
            )
            # The replacement may leave the target's domain, so the stored terms
            # are evaluated with the target's value replaced.
            replaced = e.evaluate_sample({**values, target: replacement.evaluate_sample(values)})
            assert math.isclose(substituted.evaluate_sample(values), replaced, rel_tol=1e-12, abs_tol=1e-9), (
                str(e), target, str(replacement)
            )
