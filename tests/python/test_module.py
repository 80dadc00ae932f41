import importlib
import sys

import pytest

from vexa_model import _vx

EXCEPTIONS = [
    "PyVexaModelError", "PyUnsupportedOperationError", "PyCompressionError", "PyInternalPanicError",
    "PyComputationError", "PyDuplicateConstraintNameError", "PyVariableOutOfRangeError", "PyVariableExistsError",
    "PyVariableNotExistingError", "PyVariableCreationError", "PyVariablesFromDifferentEnvsError",
    "PyDifferentEnvsError", "PyNoActiveEnvironmentFoundError", "PyMultipleActiveEnvironmentsError",
    "PyDecodeError", "PyIllegalConstraintNameError", "PyTranslationError", "PyModelNotQuadraticError",
    "PyModelNotUnconstrainedError", "PyModelSenseNotMinimizeError", "PyModelVtypeError", "PyVariableNamesError",
    "PyEvaluationError", "PySolutionTranslationError", "PySampleIncorrectLengthError",
    "PySampleUnexpectedVariableError", "PySampleIncompatibleVtypeError", "PyStartCannotBeInferredError",
    "PySampleColCreationError", "PyNoConstraintForKeyError", "PyTransformationError",
    "PyTransformationPassError", "PyAnalysisPassError", "PyIfElsePassError", "PyMetaAnalysisPassError",
    "PyCompilationError", "PyRandomSamplingError",
]

CLASS_ORDER = [
    "PyValueSource", "PyVtype", "PySense", "PyCtype", "PyComparator", "PyTranslationTarget", "PyUnbounded",
    "PyExpression", "PyVariable", "PyEnvironment", "PyBounds", "PyModel", "PyModelMetadata", "PyConstraint",
    "PyModelSpecs", "PyConstraintCollection", "PySolution", "PyTimer", "PyConstraintCollectionIterator",
    "PyExpressionIterator", "PyConstant", "PyLinear", "PyQuadratic", "PyHigherOrder",
]


def test_version_and_docstring():
    assert _vx.__version__ == "0.5.9"
    assert _vx.__doc__ == ""


def test_all_lists_additions_in_order():
    names = _vx.__all__
    assert names[0] == "__version__"
    assert len(names) == len(set(names))
    # Classes come in the module's fixed order (those built so far), then every exception class.
    classes = [n for n in names if n in CLASS_ORDER]
    assert classes == [n for n in CLASS_ORDER if n in classes]
    assert names[-len(EXCEPTIONS):] == EXCEPTIONS
    for name in names:
        assert hasattr(_vx, name)


def test_reimport_gives_a_working_module():
    del sys.modules["vexa_model._vx"]
    again = importlib.import_module("vexa_model._vx")
    assert again.__version__ == "0.5.9"
    # The exception classes are process-wide: the same objects after a re-import.
    assert again.PyDecodeError is _vx.PyDecodeError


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
