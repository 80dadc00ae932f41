import importlib
import importlib.util
import subprocess
import sys
from pathlib import Path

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


def test_the_source_folder_says_it_is_not_built():
    # Python run from the repository's root finds the package's sources ahead
    # of the installed package.
    root = Path(__file__).resolve().parents[2]
    child = subprocess.run(
        [sys.executable, "-B", "-c", "import vexa_model"], capture_output=True, text=True, timeout=120, cwd=root
    )
    assert child.returncode == 1
    assert child.stderr.splitlines()[-1] == (
        f"ImportError: vexa_model is not built in {root / 'vexa_model'}: import it from another folder with "
        f"{root / '.venv' / 'bin' / 'python'}, where `make package` (which `make demo` and `make test` run) installs it"
    )


def test_quicksum_is_a_builtin_with_its_text_signature():
    assert _vx.quicksum.__text_signature__ == "(iterable, start=None)"
    assert _vx.quicksum.__doc__ is None
    assert _vx.quicksum.__self__ is _vx
    assert _vx.__all__[1] == "quicksum"


# --- Sub-interpreters ------------------------------------------------------------------

# Runs in a child process, so that the order of the imports is the test's own:
# the arguments are a folder, the kind of sub-interpreter ("isolated", with a
# GIL of its own, or "legacy", sharing the main one) and then the steps, each
# "main" (import and use the package in the main interpreter) or "sub" (a
# fresh sub-interpreter tries the import and is destroyed). Prints one outcome
# per step.
INTERPRETERS_CHILD = """
import sys
try:
    import _interpreters as interpreters
except ImportError:
    import _xxsubinterpreters as interpreters

def create(kind):
    if hasattr(interpreters, "new_config"):  # from 3.13
        return interpreters.create(kind)
    return interpreters.create(isolated=kind == "isolated")

TRY_IMPORT = '''
try:
    import vexa_model._vx
    outcome = "imported"
except ImportError as error:
    outcome = f"{type(error).__name__}: {error}"
with open(%r, "w") as f:
    f.write(outcome)
'''

for step, order in enumerate(sys.argv[3:]):
    if order == "main":
        from vexa_model import PyModel, PySense, PyVtype, quicksum
        model = PyModel("m", PySense.Min, None)
        model.set_objective(quicksum(model.add_variables("x", 3, PyVtype.Binary)))
        print("main:", len(model.variables()))
    else:
        path = f"{sys.argv[1]}/sub-{step}"
        sub = create(sys.argv[2])
        try:
            interpreters.run_string(sub, TRY_IMPORT % path)
        finally:
            interpreters.destroy(sub)
        with open(path) as f:
            print("sub:", f.read())
"""

def refusal(kind):
    if kind == "isolated" and sys.version_info >= (3, 13):
        # From 3.13 an isolated interpreter refuses, with its own text, every
        # module that does not declare support before the module's code runs.
        return "sub: ImportError: module vexa_model._vx does not support loading in subinterpreters"
    return "sub: ImportError: vexa_model._vx does not support sub-interpreters"


@pytest.mark.parametrize("kind", ["isolated", "legacy"])
@pytest.mark.parametrize(
    "orders",
    [
        ["sub", "main", "sub", "main"],
        ["main", "sub", "main"],
    ],
    ids=["a sub-interpreter first", "the main interpreter first"],
)
def test_only_the_main_interpreter_imports_the_module(tmp_path, orders, kind):
    if importlib.util.find_spec("_interpreters") is None and importlib.util.find_spec("_xxsubinterpreters") is None:
        pytest.skip("this Python has no sub-interpreter module")
    child = subprocess.run(
        [sys.executable, "-c", INTERPRETERS_CHILD, str(tmp_path), kind, *orders],
        capture_output=True, text=True, timeout=120, cwd=tmp_path,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines() == [refusal(kind) if order == "sub" else "main: 3" for order in orders]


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
