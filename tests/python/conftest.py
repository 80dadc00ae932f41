import pytest

from vexa_model import _vx


@pytest.fixture
def testing():
    """The fault-injection hooks of development builds."""
    hooks = getattr(_vx, "_testing", None)
    if hooks is None:
        pytest.skip("built without test hooks")
    return hooks
