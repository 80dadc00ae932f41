import pytest

from vexa_model import _vx

# (kind number, exception class name or None for IndexError, name, message, expected text)
KINDS = [
    (0, "PyDifferentEnvsError", "", "", "different environments encountered"),
    (1, "PyVariableExistsError", "", "x", "variable exists: x"),
    (2, "PyVariableNotExistingError", "", "x", "variable does not exist: x"),
    (3, "PyVariableNamesError", "n", "m", "variable name 'n' invalid: m"),
    (4, "PyIllegalConstraintNameError", "", "m", "constraint name invalid: m"),
    (5, "PyVariableCreationError", "", "m", "invalid bounds: m"),
    (6, "PyUnsupportedOperationError", "", "m", "invalid inversion: m"),
    (7, "PyCompressionError", "", "m", "compression failed: m"),
    (8, "PyDecodeError", "", "m", "decoding failed: m"),
    (9, "PyVexaModelError", "", "m", "formatting failed: m"),
    (10, "PyUnsupportedOperationError", "", "m", "unsupported operation: m"),
    (11, "PyVexaModelError", "", "x", "internal VexaModel error: 'x'"),
    (12, "PySampleColCreationError", "", "m", "invalid data type: m"),
    (13, "PyComputationError", "", "m", "error during computation: m"),
    (14, "PyNoConstraintForKeyError", "", "m", "no constraint for key: m"),
    (15, "PyDuplicateConstraintNameError", "", "m", "duplicate constraint name: m"),
    (16, "PyModelNotQuadraticError", "", "", "the model is not linear or quadratic"),
    (17, "PyModelNotUnconstrainedError", "", "", "the model is not unconstrained"),
    (18, "PyModelSenseNotMinimizeError", "", "", "the model's sense is not Minimize"),
    (19, "PyModelVtypeError", "", "m", "unexpected Vtype: m"),
    (20, "PyTranslationError", "", "m", "translation error: m"),
    (21, None, "", "m", "index out of bounds: m"),
    (22, "PyEvaluationError", "", "m", "error in evaluation: m"),
    (23, "PySampleIncorrectLengthError", "", "m", "sample incorrect length: m"),
    (24, "PySampleUnexpectedVariableError", "", "m", "sample contains unexpected variable: m"),
    (25, "PySampleIncompatibleVtypeError", "", "", "sample contains incompatible variable assignments"),
    (26, "PyVariableNamesError", "", "a, b", "a, b"),
    (27, "PyTransformationPassError", "p", "m", "error in Transformation pass 'p': m"),
    (28, "PyAnalysisPassError", "p", "m", "error in Analysis pass 'p': m"),
    (29, "PyIfElsePassError", "", "m", "error in IfElse pass: m"),
    (30, "PyMetaAnalysisPassError", "p", "m", "error in MetaAnalysis pass 'p': m"),
    (31, "PyCompilationError", "", "m", "compilation error: m"),
    (32, "PyRandomSamplingError", "", "m", "random sampling failed due to: m"),
]


@pytest.mark.parametrize("kind,cls,name,message,text", KINDS)
def test_every_kind_raises_its_class_with_its_message(testing, kind, cls, name, message, text):
    expected = IndexError if cls is None else getattr(_vx, cls)
    with pytest.raises(expected) as raised:
        testing.engine_error(kind, name, message)
    assert type(raised.value) is expected
    assert raised.value.args == (text,)
    if cls is None:
        assert not isinstance(raised.value, _vx.PyVexaModelError)


def test_with_cause_raises_the_inner_class_with_the_carried_cause(testing):
    cause = ValueError("raised by a pass")
    with pytest.raises(_vx.PyTransformationPassError) as raised:
        testing.engine_error_with_cause(27, "p", "m", cause)
    assert raised.value.args == ("error in Transformation pass 'p': m",)
    assert raised.value.__cause__ is cause
    assert raised.value.__suppress_context__


def test_with_cause_around_index_out_of_bounds(testing):
    cause = KeyError("k")
    with pytest.raises(IndexError) as raised:
        testing.engine_error_with_cause(21, "", "5", cause)
    assert raised.value.__cause__ is cause


def test_hierarchy_names_and_docstrings():
    base = _vx.PyVexaModelError
    assert base.__bases__ == (Exception,)
    assert issubclass(_vx.PyModelVtypeError, _vx.PyTranslationError)
    assert issubclass(_vx.PySampleIncorrectLengthError, _vx.PySolutionTranslationError)
    assert issubclass(_vx.PyIfElsePassError, _vx.PyTransformationError)
    assert issubclass(_vx.PyInternalPanicError, base)
    for name in [n for n in _vx.__all__ if n.endswith("Error")]:
        cls = getattr(_vx, name)
        assert issubclass(cls, base)
        assert cls.__module__ == "builtins.errors"
        assert cls.__name__ == name
    assert _vx.PySolutionTranslationError.__doc__ is None
    assert _vx.PyVexaModelError.__doc__ == "The based VexaModel error type."
    assert _vx.PyVariableOutOfRangeError.__doc__.splitlines()[-1] == (
        "    - A raw index or tuple refers to a non-existent variable ID"
    )
    assert _vx.PyIfElsePassError.__doc__ == "Raised when an error occured during execution of an analysis pass."
