"""quicksum(iterable, start=None)."""

import inspect

import numpy as np
import pytest

from vexa_model import (
    PyDifferentEnvsError,
    PyEnvironment,
    PyExpression,
    PyStartCannotBeInferredError,
    quicksum,
)
from term_helpers import Carrier, poly

NO_START = r"^start cannot be inferred and no active environment found\.$"
OPS_OTHER = "failed to extract enum OpsOther ('Expr | Var | Num')"


def raising_after(items, error):
    yield from items
    raise error


def test_text_signature():
    assert quicksum.__text_signature__ == "(iterable, start=None)"
    assert list(inspect.signature(quicksum).parameters) == ["iterable", "start"]


# --- choosing the accumulator ------------------------------------------------------------


@pytest.mark.parametrize("items", [[], [1, 2, 3], (), iter([]), [True, 2.5]])
def test_without_start_or_environment_the_items_must_carry_one(items):
    with pytest.raises(PyStartCannotBeInferredError, match=NO_START):
        quicksum(items)


@pytest.mark.parametrize("items,offset",
                         [([], 0.0), ([1, 2, 3], 6.0), ([True, 2.5], 3.5), ((k for k in range(4)), 6.0)])
def test_active_environment_starts_an_empty_sum(items, offset):
    env = PyEnvironment()
    with env:
        e = quicksum(items)
    assert type(e) is PyExpression
    assert e.environment == env
    assert e.get_offset() == offset and e.num_variables == 0


def test_environment_is_taken_from_the_items(m):
    e = quicksum([m.x, 2, m.y])
    assert e.environment == m.env
    assert poly(e) == {("x",): 1.0, ("y",): 1.0, (): 2.0}
    assert poly(quicksum([2, m.x * m.y, Carrier(_v=m.z), Carrier(_expr=m.i + 1)])) == {
        ("z",): 1.0, ("i",): 1.0, ("x", "y"): 1.0, (): 3.0,
    }


def test_items_of_two_environments_do_not_mix_without_start(m, other):
    with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
        quicksum([m.x, other.y])


def test_items_of_another_environment_fail_inside_an_active_one(m, other):
    with m.env:
        with pytest.raises(PyDifferentEnvsError, match="^different environments encountered$"):
            quicksum([m.x, other.y, m.z])
        with pytest.raises(PyDifferentEnvsError):
            quicksum([other.x + 1])


def test_active_environment_is_not_taken_from_items(m, other):
    # With an active environment the items are not examined for one.
    with other.env:
        with pytest.raises(PyDifferentEnvsError):
            quicksum([m.x])


# --- start -----------------------------------------------------------------------------


def test_start_is_changed_in_place_and_shared(m):
    start = m.x + 5
    result = quicksum([m.y, 2, m.x], start=start)
    assert type(result) is PyExpression and result is not start
    assert poly(start) == {("x",): 2.0, ("y",): 1.0, (): 7.0}
    # One expression, two objects: a change through either shows in both.
    result += m.z
    assert poly(start) == poly(result) == {("x",): 2.0, ("y",): 1.0, ("z",): 1.0, (): 7.0}
    start *= 0
    assert list(result.items()) == []


def test_start_wins_over_the_active_environment(m, other):
    with other.env:
        result = quicksum(iterable=[m.x], start=m.y + 0)
    assert poly(result) == {("x",): 1.0, ("y",): 1.0} and result.environment == m.env


def test_start_of_a_subclass_gives_a_base_class_result(m):
    class Sub(PyExpression):
        pass

    start = Sub(m.env)
    result = quicksum([m.x], start)
    assert type(result) is PyExpression and poly(start) == {("x",): 1.0}


def test_start_may_be_carried(m):
    start = m.x + 0
    result = quicksum([m.y], start=Carrier(_expr=start))
    assert poly(start) == poly(result) == {("x",): 1.0, ("y",): 1.0}


@pytest.mark.parametrize("start", [3.0, 0, "s", lambda m: m.x, lambda m: Carrier(_v=m.x)])
def test_start_must_be_an_expression(m, start):
    if callable(start):
        start = start(m)
    touched = []

    def items():
        touched.append(True)
        yield m.x

    with pytest.raises(TypeError) as raised:
        quicksum(items(), start=start)
    assert str(raised.value) == "argument 'start': Expected (Py)Expression"
    assert touched == []


def test_start_with_an_item_of_another_environment_keeps_the_items_before(m, other):
    start = m.x + 0
    with pytest.raises(PyDifferentEnvsError):
        quicksum([m.y, other.z, m.z], start=start)
    assert poly(start) == {("x",): 1.0, ("y",): 1.0}


def test_summing_start_into_itself_ends(m):
    start = m.x + 1
    # What this gives is the implementation's choice; it must end.
    try:
        result = quicksum([start, m.y], start=start)
    except Exception:  # noqa: BLE001
        return
    assert poly(result) == poly(start)


# --- items -----------------------------------------------------------------------------


def test_items_are_added_in_their_forms(m):
    e = m.x * m.y + 1
    result = quicksum([e, m.x, 2.5, True, np.float64(0.5), np.int64(2), e])
    assert poly(result) == {("x",): 1.0, ("x", "y"): 2.0, (): 8.0}
    assert poly(e) == {("x", "y"): 1.0, (): 1.0}


@pytest.mark.parametrize("shape", [(4,), (2, 2), (1, 2, 2)])
def test_numpy_arrays_are_flattened(m, shape):
    items = np.array([m.x, m.y, m.z, m.x], dtype=object).reshape(shape)
    assert poly(quicksum(items)) == {("x",): 2.0, ("y",): 1.0, ("z",): 1.0}


def test_numpy_array_of_numbers_in_an_active_environment(m):
    with m.env:
        assert quicksum(np.arange(6.0).reshape(2, 3)).get_offset() == 15.0


def test_nested_lists_are_not_entered(m):
    with m.env:
        with pytest.raises(TypeError) as raised:
            quicksum([[m.x, m.y]])
    assert str(raised.value).startswith(OPS_OTHER)
    with pytest.raises(PyStartCannotBeInferredError, match=NO_START):
        quicksum([[m.x, m.y]])


def test_a_type_named_array_must_have_flatten(m):
    class MyArray(list):
        pass

    class Arrayish(list):
        def flatten(self):
            return [item for row in self for item in row]

    with pytest.raises(AttributeError):
        quicksum(MyArray([m.x]))
    with pytest.raises(AttributeError):
        quicksum(MyArray([m.x]), start=m.x + 0)
    assert poly(quicksum(Arrayish([[m.x], [m.y, m.x]]))) == {("x",): 2.0, ("y",): 1.0}


@pytest.mark.parametrize("make", [lambda: bytearray(b"ab"), lambda: __import__("array").array("d", [1.0])])
def test_any_type_named_array_is_flattened(m, make):
    with m.env:
        with pytest.raises(AttributeError):
            quicksum(make())


def test_flatten_errors_pass_unchanged(m):
    class BadArray(list):
        def flatten(self):
            raise KeyError("flat")

    with pytest.raises(KeyError, match="flat"):
        quicksum(BadArray([m.x]))


@pytest.mark.parametrize("item", ["a", None, [1], object()])
def test_an_unsupported_item_names_the_operand_union(m, item):
    with m.env:
        with pytest.raises(TypeError) as raised:
            quicksum([m.x, item])
    text = str(raised.value)
    assert text.startswith(OPS_OTHER) and not text.startswith("argument")
    assert "\n- variant Expr (Expr): " in text and "\n- variant Var (Var): " in text
    assert "\n- variant Num (Num): " in text


@pytest.mark.parametrize(
    "carrier,message",
    [
        (lambda m: Carrier(_expr=m.x), "Expected (Py)Expression"),
        (lambda m: Carrier(_expr=3), "Expected (Py)Expression"),
        (lambda m: Carrier(_v=m.x + 1), "Expected (Py)Variable"),
    ],
)
def test_carried_objects_of_the_wrong_kind(m, carrier, message):
    with m.env:
        with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
            quicksum([carrier(m)])
    with pytest.raises(TypeError):
        quicksum([m.x, carrier(m)])


def test_an_item_carrier_is_read_with_the_argument_rules(m):
    # The carried value is converted as an expression argument, which itself
    # accepts one level of carrying; finding the environment does not.
    nested = Carrier(_expr=Carrier(_expr=m.x + 1))
    with m.env:
        assert poly(quicksum([nested])) == {("x",): 1.0, (): 1.0}
    with pytest.raises(TypeError):
        quicksum([nested])


def test_a_carried_expression_wins_over_a_subclass_instance(m):
    class Sub(PyExpression):
        pass

    item = Sub(m.env)
    item += m.x
    item._expr = m.y + 0
    with m.env:
        assert poly(quicksum([item])) == {("y",): 1.0}


def test_expr_attribute_is_tried_before_v(m):
    both = Carrier(_expr=m.x + 10, _v=m.y)
    assert poly(quicksum([both])) == {("x",): 1.0, (): 10.0}


def test_failed_attribute_lookups_fall_through(m):
    class Raises:
        @property
        def _expr(self):
            raise RuntimeError("no")

        _v = m.y

    with m.env:
        assert poly(quicksum([Raises(), m.x])) == {("x",): 1.0, ("y",): 1.0}


def test_not_iterable_raises_the_interpreters_error():
    env = PyEnvironment()
    with env:
        with pytest.raises(TypeError, match="not iterable"):
            quicksum(5)
    with pytest.raises(TypeError, match="not iterable"):
        quicksum(5)


# --- exceptions from the iterable --------------------------------------------------------


def test_an_iteration_error_keeps_the_items_before_in_start(m):
    start = m.i + 0
    with pytest.raises(ValueError, match="boom"):
        quicksum(raising_after([m.x, m.y], ValueError("boom")), start=start)
    assert poly(start) == {("x",): 1.0, ("y",): 1.0, ("i",): 1.0}


def test_an_iteration_error_is_raised_without_start(m):
    with pytest.raises(ValueError, match="boom"):
        quicksum(raising_after([m.x, m.y], ValueError("boom")))
    with m.env:
        with pytest.raises(ValueError, match="boom"):
            quicksum(raising_after([m.x], ValueError("boom")))


def yielding(items, seen):
    for item in items:
        seen.append(item)
        yield item


def test_with_a_known_start_every_item_is_read_before_any_is_added(m):
    for start in (m.z + 0, None):
        seen = []
        with m.env:
            with pytest.raises(TypeError):
                quicksum(yielding([m.x, "a", m.y], seen), start)
        assert len(seen) == 3


def test_without_a_start_every_item_is_read_before_any_is_added(m):
    seen = []
    with pytest.raises(TypeError):
        quicksum(yielding([m.x, "a", m.y], seen))
    assert len(seen) == 3


def test_environment_inference_reads_to_the_end_before_adding(m, other):
    # Inference takes the last environment (other's); adding x of m's then fails,
    # before the unsupported item is reached.
    with pytest.raises(PyDifferentEnvsError):
        quicksum([m.x, "a", other.y])


def test_an_iteration_error_is_met_by_inference_before_any_addition(m, other):
    with pytest.raises(ValueError, match="boom"):
        quicksum(raising_after([m.x, other.y], ValueError("boom")))


def test_argument_binding():
    with pytest.raises(TypeError):
        quicksum()
    with pytest.raises(TypeError):
        quicksum([], None, None)
    with pytest.raises(TypeError):
        quicksum([], begin=None)


# --- reading before adding -------------------------------------------------------------


class ClearsWhenRead:
    """Carries a variable in `_v`; reading it empties the list the item sits in."""

    def __init__(self, items, var):
        self.items = items
        self.var = var

    @property
    def _v(self):
        self.items.clear()
        return self.var


def test_every_item_is_read_before_the_first_is_added(m):
    items = []
    items += [ClearsWhenRead(items, m.x), 3 * m.y]
    start = PyExpression(m.env)
    assert poly(quicksum(items, start=start)) == {("x",): 1.0, ("y",): 3.0}

    def counting_terms_of(acc):
        yield m.x
        yield float(len(acc.linear_items()))

    acc = PyExpression(m.env)
    assert poly(quicksum(counting_terms_of(acc), start=acc)) == {("x",): 1.0}


def summed(mode, m, items):
    if mode == "start":
        return quicksum(items, m.i + 0)
    if mode == "active":
        with m.env:
            return quicksum(items)
    return quicksum(items)


@pytest.mark.parametrize("mode", ["start", "active", "inferred"])
def test_a_failure_is_raised_after_the_whole_iterable_is_read(m, other, mode):
    # A failing addition (another environment), a failing conversion, and an
    # iteration error: each is raised in its place, after the reading ended.
    for items, error in [
        ([m.x * 2, other.y * 1, m.z * 1, m.x], PyDifferentEnvsError),
        ([m.x * 2, 1.5, "a", m.y], TypeError),
    ]:
        seen = []
        with pytest.raises(error):
            summed(mode, m, yielding(items, seen))
        assert len(seen) == len(items)
    seen = []
    with pytest.raises(ValueError, match="boom"):
        summed(mode, m, raising_after(yielding([m.x * 2, m.y, 2], seen), ValueError("boom")))
    assert len(seen) == 3


def test_temporaries_summed_as_read_give_the_specified_sum(m):
    # Exact floats, ints, variables and fresh expression temporaries, then
    # items that need conversion: the same sum as adding them one by one.
    def items():
        yield from (1.5, 2, m.x, m.y * 2, m.i * m.j, (m.a + 1) ** 3, True, Carrier(_v=m.z), m.x * 3, -1)

    expected = PyExpression(m.env)
    for item in items():
        expected += item
    with m.env:
        assert quicksum(items()).is_equal(expected)
        assert quicksum(list(items())).is_equal(expected)
    assert quicksum(items()).is_equal(expected)


def test_an_expression_held_elsewhere_is_not_taken_over(m):
    held = m.x * 2
    with m.env:
        total = quicksum(iter([held, held]))
    assert poly(total) == {("x",): 4.0}
    assert poly(held) == {("x",): 2.0}


def test_inference_takes_the_last_environment_also_after_early_items(m, other):
    # The early items went into m's environment; the last carrier decides.
    with pytest.raises(PyDifferentEnvsError):
        quicksum(iter([m.x * 1, 2.0, Carrier(_v=other.y)]))
    with pytest.raises(ValueError, match="boom"):
        quicksum(raising_after(iter([m.x * 1, other.y * 1]), ValueError("boom")))
    assert poly(quicksum(iter([1.0, m.x * 1, Carrier(_v=m.y), 2]))) == {("x",): 1.0, ("y",): 1.0, (): 3.0}
