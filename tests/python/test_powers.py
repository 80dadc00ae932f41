"""Powers end on small input: cycles, the factor and product bounds, Ctrl-C."""

import signal
import time

import pytest

from vexa_model import PyComputationError
from term_helpers import poly


def repeated(base, n):
    result = base
    for _ in range(n - 1):
        result = result * base
    return result


def same(a, b):
    """Equal terms, NaN biases included (they never compare equal)."""
    return repr(sorted(poly(a).items())) == repr(sorted(poly(b).items()))


def quickly(fn):
    started = time.perf_counter()
    result = fn()
    assert time.perf_counter() - started < 1.0
    return result


@pytest.mark.parametrize("n", [10**7, 2**63 - 1])
def test_a_sum_of_binaries_settles_at_its_exact_power(m, n):
    assert same(quickly(lambda: (m.x + m.y) ** n), repeated(m.x + m.y, 1500))


def test_an_alternating_power_ends_on_the_right_phase(m):
    base = m.x - m.y
    assert same(quickly(lambda: base ** (10**18)), repeated(base, 40))
    assert same(quickly(lambda: base ** (10**18 + 1)), repeated(base, 41))


@pytest.mark.parametrize("power", [lambda m: (2 * m.a) ** 10**18, lambda m: (m.i ** 2**20) ** 64])
def test_too_many_factors_fail_at_once(m, power):
    with pytest.raises(PyComputationError):
        quickly(lambda: power(m))


def test_ctrl_c_interrupts_a_long_power(m):
    # The interval timer's signal stands for Ctrl-C: its handler raises
    # KeyboardInterrupt once the engine polls for pending signals.
    base = m.a + m.b + 1
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    started = time.perf_counter()
    try:
        with pytest.raises(KeyboardInterrupt):
            base ** 100_000
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert time.perf_counter() - started < 1.5
    assert poly(base) == {("a",): 1.0, ("b",): 1.0, (): 1.0}
