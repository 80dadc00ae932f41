"""Powers end on small input: cycles, the bounds on what a power may hold and
on its products, Ctrl-C."""

import json
import os
import signal
import subprocess
import sys
import time

import pytest

import vexa_model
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


# Powers that ran for minutes or without end, and powers of one term or of
# factors that reduce, each with what it must come to: refused with its
# message, or made with its degree and number of terms.
RUNAWAYS = {
    "(m.i + 1) ** 2**21": "power 2097152 has too many factors for one term",
    "(m.i + 1) ** 2**20": "power 1048576 has too many factors in all",
    "(m.a + m.b + m.c + 1) ** 10**5": "power 100000 has too many factors in all",
    "(m.i + 1) ** 2000": [2000, 2001],
    "(m.i + m.j + 1) ** 200": [200, 20301],
    "(m.i * m.j) ** 65537": [131074, 1],
    "(m.i * m.i) ** 65537": [131074, 1],
    "(m.i * m.j) ** 2**19": [2**20, 1],
    "(m.i * m.j) ** (2**19 + 1)": "power 524289 has too many factors for one term",
    "(m.x + ~m.x) ** 65536": [1, 2],
    "(~m.x + 1) ** 2**20": [1, 2],
    "(~m.x + 1) ** (2**20 + 1)": [1, 2],
    # Once the bias overflows, every product leaves a NaN term behind.
    "(2 * m.i) ** (2**19 + 1)": "power 524289 has too many factors in all",
}

CHILD = """
import json, sys
sys.path.insert(0, sys.argv[1])
from vexa_model import PyComputationError, PyEnvironment
from term_helpers import make_vars
m = make_vars(PyEnvironment())
outcomes = {}
for power in json.loads(sys.argv[2]):
    try:
        e = eval(power)
        outcomes[power] = [e.degree(), len(list(e.items()))]
    except PyComputationError as error:
        outcomes[power] = str(error).removeprefix("error during computation: ")
print(json.dumps(outcomes))
"""


def test_powers_are_refused_or_made_in_proportion_to_what_they_hold(tmp_path):
    # A child process that is stopped after a while: a power that runs away
    # ends the child, not the suite.
    package_root = os.path.dirname(os.path.dirname(vexa_model.__file__))
    child = subprocess.run(
        [sys.executable, "-c", CHILD, os.path.dirname(__file__), json.dumps(list(RUNAWAYS))],
        env=dict(os.environ, PYTHONPATH=package_root), cwd=tmp_path, timeout=20, capture_output=True, text=True,
    )
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == RUNAWAYS


def test_ctrl_c_interrupts_a_long_power(m):
    # The interval timer's signal stands for Ctrl-C: its handler raises
    # KeyboardInterrupt once the engine polls for pending signals.
    base = m.a + m.b + m.c + 1
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    started = time.perf_counter()
    try:
        with pytest.raises(KeyboardInterrupt):
            base**200
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert time.perf_counter() - started < 1.5
    assert poly(base) == {("a",): 1.0, ("b",): 1.0, ("c",): 1.0, (): 1.0}
