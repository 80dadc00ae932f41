import importlib
import os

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


# Set (CI sets it), an interoperability test whose peer package cannot be
# imported fails instead of skipping, so a missing peer never turns a check off.
REQUIRE_PEERS = "VX_REQUIRE_PEERS"


@pytest.fixture
def peer():
    """Imports the package of a tool an interoperability test talks to, in
    place of pytest.importorskip: `dimod = peer("dimod")`."""

    def import_peer(name):
        try:
            return importlib.import_module(name)
        except ImportError as error:
            if os.environ.get(REQUIRE_PEERS):
                pytest.fail(f"{name} cannot be imported and {REQUIRE_PEERS} is set: {error}", pytrace=False)
            pytest.skip(f"{name} cannot be imported: {error}")

    return import_peer
