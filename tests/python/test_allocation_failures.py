"""An allocation that fails anywhere in a call is MemoryError, whatever the
boundary (a method, an operator, quicksum), and leaves the objects usable."""

import operator

import pytest

from vexa_model import (
    PyBounds,
    PyDuplicateConstraintNameError,
    PyEnvironment,
    PyExpression,
    PyLpTranslator,
    PyModel,
    PySense,
    PyTranslationError,
    PyVariable,
    PyVariableNotExistingError,
    PyVtype,
    _vx,
    quicksum,
)
from term_helpers import stored

# Under AddressSanitizer (`make sanitize`) a reservation of 2^40 elements ends
# the process with the sanitizer's report instead of failing.
SANITIZED = getattr(getattr(_vx, "_testing", None), "sanitized", False)
FATAL_UNDER_SANITIZER = pytest.mark.skipif(SANITIZED,
                                           reason="a 2^40-element reservation is fatal under AddressSanitizer")
HUGE = [pytest.param(2**40, id="2**40", marks=FATAL_UNDER_SANITIZER), pytest.param(2**60, id="2**60")]


@pytest.fixture
def xy():
    env = PyEnvironment()
    return env, PyVariable("x", PyVtype.Binary, env=env), PyVariable("y", PyVtype.Integer, env=env)


CALLS = {
    "operator +": lambda env, x, y: x + y,
    "operator *": lambda env, x, y: (x + 1) * y * x,
    "operator **": lambda env, x, y: (x + y) ** 3,
    "negation": lambda env, x, y: -(x + y),
    "method": lambda env, x, y: (x + y).variables(),
    "items": lambda env, x, y: [(str(term), c) for term, c in (x * y + x + 2).items()],
    "substitute": lambda env, x, y: (x * y).substitute(x, y + 1),
    "separate": lambda env, x, y: (x * y + x).separate([x]),
    "evaluate": lambda env, x, y: (x * y + x).evaluate_sample({"x": 1, "y": 2}),
    "deep clone": lambda env, x, y: PyExpression.deep_clone_many([x + y]),
    "quicksum": lambda env, x, y: quicksum([x, y, 1, x * y]),
    "quicksum with start": lambda env, x, y: quicksum([x, y], start=x + 0),
    "printed form": lambda env, x, y: str(x * y + 1),
    "environment": lambda env, x, y: str(env) + str(env.variables()),
    "constructor": lambda env, x, y: PyBounds(0, 1),
}


def printed(value):
    return [str(item) for item in value] if isinstance(value, (list, tuple)) else str(value)


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_every_failing_allocation_is_a_memory_error(failing_allocation, xy, call):
    expected = printed(call(*xy))
    failures = 0
    while True:
        try:
            result = failing_allocation(lambda: call(*xy), failures)
        except MemoryError:
            failures += 1
            assert failures < 1000
            continue
        break
    assert failures > 0
    assert printed(result) == expected
    # Nothing stays borrowed or locked after a failure.
    env, x, y = xy
    e = x + y
    e += x
    assert str(e) == "2 x + y"


def snapshot(e):
    """The value of e, its higher-order entries in their stored order included."""
    ordered = [([v.name for v in vs], c) for vs, c in e.higher_order_items()]
    return stored(e), ordered, str(e)


def receiver_and_operands(size):
    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Integer, env=env) for i in range(2 * size + 2)]
    e = quicksum((i + 1) * xs[i] for i in range(0, 2 * size, 2)) + xs[0] * xs[2] + 2 * xs[0] * xs[2] * xs[4] + 1
    r = 3 * xs[1] + xs[0] + xs[1] * xs[3] + xs[0] * xs[2] + xs[1] * xs[3] * xs[5] + xs[-1] + 0.5
    return env, e, r, xs[2 * size + 1]


IN_PLACE = {
    "+= expression": (300, lambda e, r, v: operator.iadd(e, r)),
    "-= expression": (300, lambda e, r, v: operator.isub(e, r)),
    "+= variable": (300, lambda e, r, v: operator.iadd(e, v)),
    "-= variable": (300, lambda e, r, v: operator.isub(e, v)),
    "*= expression": (3, lambda e, r, v: operator.imul(e, r)),
    "*= variable": (3, lambda e, r, v: operator.imul(e, v)),
    "**= 3": (3, lambda e, r, v: operator.ipow(e, 3)),
}


@pytest.mark.parametrize("size,apply", IN_PLACE.values(), ids=IN_PLACE.keys())
def test_a_failed_in_place_operation_leaves_the_receiver(failing_allocation, size, apply):
    failures = 0
    while True:
        env, e, r, v = receiver_and_operands(size)
        before = snapshot(e)
        try:
            result = failing_allocation(lambda: apply(e, r, v), failures)
        except MemoryError:
            assert snapshot(e) == before, failures
            failures += 1
            assert failures < 1000
            continue
        break
    assert failures > 0 and result is e
    env, e, r, v = receiver_and_operands(size)
    assert snapshot(result) == snapshot(apply(e, r, v))


def test_a_failed_in_place_sum_leaves_the_objective(failing_allocation):
    failures = 0
    while True:
        env, e, r, v = receiver_and_operands(300)
        model = PyModel("m", PySense.Min, env)
        model.objective = e
        view = model.objective
        before = snapshot(model.objective)
        try:
            failing_allocation(lambda: operator.iadd(view, r), failures)
        except MemoryError:
            assert snapshot(model.objective) == before, failures
            failures += 1
            continue
        break
    assert failures > 0 and snapshot(model.objective) == snapshot(e + r)


def lp_syntax_error():
    return lambda: PyLpTranslator.to_vx("Minimize\n obj: 2 x + @\nEnd\n"), lambda: None


def taken_name():
    m = PyModel("m", PySense.Min, None)
    x = m.add_variable("x", PyVtype.Binary)
    m.add_constraint(x <= 1, "c")
    return lambda: m.add_constraint(x >= 0, "c"), lambda: m.encode()


def variable_gone():
    env = PyEnvironment()
    m = PyModel("m", PySense.Min, env)
    x = m.add_variable("x", PyVtype.Integer, 0, 4)
    y = m.add_variable("y", PyVtype.Integer, 0, 4)
    m.add_constraint(y <= 3, "c")
    kept = x + y <= 3
    other = PyModel("other", PySense.Min, env)
    other.objective = x + y
    other.substitute(x, y + 1)
    return lambda: m.add_constraint(kept, "k"), lambda: m.encode()


# Refusals, each with its error and what it leaves as it was.
REFUSALS = {
    "LP syntax error": (lp_syntax_error, PyTranslationError),
    "taken constraint name": (taken_name, PyDuplicateConstraintNameError),
    "content over a removed variable": (variable_gone, PyVariableNotExistingError),
}


@pytest.mark.parametrize("make,error", REFUSALS.values(), ids=REFUSALS.keys())
def test_every_failing_allocation_of_a_refusal_is_a_memory_error(failing_allocation, make, error):
    failures = 0
    while True:
        refuse, state = make()
        before = state()
        with pytest.raises((MemoryError, error)) as raised:
            failing_allocation(refuse, failures)
        assert state() == before, failures
        if raised.type is not MemoryError:
            break
        failures += 1
        assert failures < 10000
    assert failures > 0


@pytest.mark.parametrize("hint", HUGE)
def test_a_lying_length_hint_is_a_memory_error(xy, hint):
    env, x, y = xy

    class Lying:
        def __init__(self):
            self.items = [x, y]

        def __iter__(self):
            return self

        def __next__(self):
            if self.items:
                return self.items.pop()
            raise StopIteration

        def __length_hint__(self):
            return hint

    with pytest.raises(MemoryError):
        list(Lying())
    with pytest.raises(MemoryError):
        quicksum(Lying())


@pytest.mark.parametrize("length", HUGE)
def test_a_lying_length_is_a_memory_error(xy, length):
    env, x, y = xy

    class Lying:
        def __len__(self):
            return length

        def __getitem__(self, i):
            if i < 2:
                return x
            raise IndexError(i)

    with pytest.raises(MemoryError):
        (x + y).separate(Lying())
