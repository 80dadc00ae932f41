"""An allocation that fails anywhere in a call is MemoryError, whatever the
boundary (a method, an operator, quicksum), and leaves the objects usable."""

import pytest

from vexa_model import PyBounds, PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum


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
def test_every_failing_allocation_is_a_memory_error(testing, xy, call):
    expected = printed(call(*xy))
    failures = 0
    while True:
        try:
            result = testing.failing_allocation(lambda: call(*xy), failures)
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


@pytest.mark.parametrize("hint", [2**40, 2**60], ids=["2**40", "2**60"])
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


@pytest.mark.parametrize("length", [2**40, 2**60], ids=["2**40", "2**60"])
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
