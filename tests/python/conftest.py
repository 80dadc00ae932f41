import pytest

from vexa_model import PyEnvironment, _vx
from term_helpers import make_vars


@pytest.fixture
def testing():
    """The fault-injection hooks of development builds."""
    hooks = getattr(_vx, "_testing", None)
    if hooks is None:
        pytest.skip("built without test hooks")
    return hooks


@pytest.fixture
def failing_allocation(testing):
    """Calls a callable with its n-th C++ allocation failing (the hooks that
    AddressSanitizer builds leave out)."""
    if testing.sanitized:
        pytest.skip("the allocation-failure hooks are not built under AddressSanitizer")
    return testing.failing_allocation


@pytest.fixture
def env():
    return PyEnvironment()


@pytest.fixture
def nothing_active():
    """Leaves no environment active on this thread after the test."""
    yield
    PyEnvironment().__exit__(None, None, None)


@pytest.fixture
def m():
    """Binary x, y, z; spin s, t; integer i, j, k; real a, b, c (ids in this order)."""
    return make_vars(PyEnvironment())


@pytest.fixture
def other():
    """The same variables in a second environment."""
    return make_vars(PyEnvironment())
