import importlib
import sys

import pytest

from module_tables import EXCEPTIONS, MODULE_CLASSES as CLASS_ORDER
from vexa_model import _vx
from vexa_model import PyEnvironment


def test_version_and_docstring():
    assert _vx.__version__ == "0.5.9"
    assert _vx.__doc__ == ""


def test_all_lists_additions_in_order():
    names = _vx.__all__
    assert names[0] == "__version__"
    assert len(names) == len(set(names))
    # Classes come in the module's fixed order, then every exception class.
    classes = [n for n in names if n in CLASS_ORDER]
    assert classes == [n for n in CLASS_ORDER if n in classes]
    assert names[-len(EXCEPTIONS):] == EXCEPTIONS
    for name in names:
        assert hasattr(_vx, name)


def test_package_reexports_the_module():
    import vexa_model

    assert vexa_model.__version__ == "0.5.9"
    assert vexa_model.PyVtype is _vx.PyVtype
    assert vexa_model.__all__ == list(_vx.__all__)


def test_a_second_interpreter_is_refused():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    sub = interpreters.create()
    try:
        with pytest.raises(interpreters.RunFailedError, match="ImportError"):
            interpreters.run_string(sub, "import vexa_model._vx")
    finally:
        interpreters.destroy(sub)


def test_quicksum_is_a_builtin_with_its_text_signature():
    assert _vx.quicksum.__text_signature__ == "(iterable, start=None)"
    assert _vx.quicksum.__doc__ is None
    assert _vx.quicksum.__self__ is _vx
    assert _vx.__all__[1] == "quicksum"


# --- Module start-up and re-import --------------------------------------------------------


@pytest.fixture
def restored_module():
    """Puts the module object the tests started with back after a re-import."""
    saved = sys.modules["vexa_model._vx"]
    yield
    sys.modules["vexa_model._vx"] = saved
    sys.modules["vexa_model"]._vx = saved


def reimport():
    del sys.modules["vexa_model._vx"]
    return importlib.import_module("vexa_model._vx")


@pytest.mark.parametrize(
    "from_a_reimport",
    [
        False,
        True,
    ],
    ids=["first module", "module from a re-import"],
)
def test_attributes_set_on_the_module_survive_a_reimport(restored_module, from_a_reimport):
    name = f"set_by_user_{from_a_reimport}"
    current = reimport() if from_a_reimport else _vx
    sys.modules["vexa_model._vx"] = current
    setattr(current, name, 42)
    try:
        again = reimport()
        assert getattr(again, name, None) == 42
        assert again.PyEnvironment is PyEnvironment and again.__all__ == current.__all__
    finally:
        delattr(current, name)


def test_the_binding_panic_class_is_not_a_module_attribute(testing):
    with pytest.raises(BaseException) as raised:
        testing.fault_in_arguments({"k": "v"})
    panic = type(raised.value)
    assert issubclass(panic, BaseException) and not issubclass(panic, Exception)
    assert all(value is not panic for value in vars(_vx).values())


# Last: the module built by this re-import is the one later re-imports take over from.
def test_reimport_gives_a_working_module():
    del sys.modules["vexa_model._vx"]
    again = importlib.import_module("vexa_model._vx")
    assert again.__version__ == "0.5.9"
    # The exception classes are process-wide: the same objects after a re-import.
    assert again.PyDecodeError is _vx.PyDecodeError
