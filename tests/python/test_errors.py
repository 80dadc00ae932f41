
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


# --- Exception classes --------------------------------------------------------------------


# Each class with the name of its base (None: Python's Exception).
BASES = {
    "PyVexaModelError": None,
    "PyUnsupportedOperationError": "PyVexaModelError",
    "PyCompressionError": "PyVexaModelError",
    "PyInternalPanicError": "PyVexaModelError",
    "PyComputationError": "PyVexaModelError",
    "PyDuplicateConstraintNameError": "PyVexaModelError",
    "PyVariableOutOfRangeError": "PyVexaModelError",
    "PyVariableExistsError": "PyVexaModelError",
    "PyVariableNotExistingError": "PyVexaModelError",
    "PyVariableCreationError": "PyVexaModelError",
    "PyVariablesFromDifferentEnvsError": "PyVexaModelError",
    "PyDifferentEnvsError": "PyVexaModelError",
    "PyNoActiveEnvironmentFoundError": "PyVexaModelError",
    "PyMultipleActiveEnvironmentsError": "PyVexaModelError",
    "PyDecodeError": "PyVexaModelError",
    "PyIllegalConstraintNameError": "PyVexaModelError",
    "PyTranslationError": "PyVexaModelError",
    "PyModelNotQuadraticError": "PyTranslationError",
    "PyModelNotUnconstrainedError": "PyTranslationError",
    "PyModelSenseNotMinimizeError": "PyTranslationError",
    "PyModelVtypeError": "PyTranslationError",
    "PyVariableNamesError": "PyTranslationError",
    "PyEvaluationError": "PyVexaModelError",
    "PySolutionTranslationError": "PyVexaModelError",
    "PySampleIncorrectLengthError": "PySolutionTranslationError",
    "PySampleUnexpectedVariableError": "PySolutionTranslationError",
    "PySampleIncompatibleVtypeError": "PySolutionTranslationError",
    "PyStartCannotBeInferredError": "PyVexaModelError",
    "PySampleColCreationError": "PyVexaModelError",
    "PyNoConstraintForKeyError": "PyVexaModelError",
    "PyTransformationError": "PyVexaModelError",
    "PyTransformationPassError": "PyTransformationError",
    "PyAnalysisPassError": "PyTransformationError",
    "PyIfElsePassError": "PyTransformationError",
    "PyMetaAnalysisPassError": "PyTransformationError",
    "PyCompilationError": "PyTransformationError",
    "PyRandomSamplingError": "PyVexaModelError",
}

DOCSTRINGS = {
    'PyVexaModelError': 'The based VexaModel error type.',
    'PyUnsupportedOperationError': 'Raised when an operation is used on an unsupported type.',
    'PyCompressionError': 'Raised when an error occurred during the compression step of encoding.',
    'PyInternalPanicError': 'Raised when an internal and unrecoverable error occurred.',
    'PyComputationError': 'Raised when an error occurred in an internal computation.',
    'PyDuplicateConstraintNameError': 'Raised when a duplicate constraint name is used.',
    'PyVariableOutOfRangeError': (
        'Raised when a variable referenced in an expression is out of bounds for the environment.\n'
        '\n'
        'This error typically occurs when querying coefficients (linear, quadratic,\n'
        'or higher-order) from an `Expression` using a `Variable` whose index does not\n'
        "exist in the environment's internal registry.\n"
        '\n'
        'This may happen if:\n'
        '    - A variable is used from a different environment\n'
        '    - A variable was removed or never registered properly\n'
        '    - A raw index or tuple refers to a non-existent variable ID'
    ),
    'PyVariableExistsError': (
        'Raised when trying to create a variable with a name that already exists.\n'
        '\n'
        'Variable names must be unique within an `Environment`. Attempting to redefine\n'
        'a variable with the same name will raise this exception.'
    ),
    'PyVariableNotExistingError': 'Raised when trying to get a variable with a name that does not exist.',
    'PyVariableCreationError': (
        'Raised when an error occurs during the creation of a variable.\n'
        '\n'
        'For example, binary and spin variables cannot be created with bounds.'
    ),
    'PyVariablesFromDifferentEnvsError': (
        'Raised when multiple variables from different environments are used together.\n'
        '\n'
        'All variables in an expression or constraint must belong to the same\n'
        '`Environment`. Mixing across environments is disallowed to ensure consistency.'
    ),
    'PyDifferentEnvsError': (
        'Raised when two incompatible environments are passed to a model or operation.\n'
        '\n'
        'Unlike `VariablesFromDifferentEnvsError`, this error may occur at the model level\n'
        'or in structural operations that require consistency across multiple environments.'
    ),
    'PyNoActiveEnvironmentFoundError': (
        'Raised when a variable or expression is created without an active environment context.\n'
        '\n'
        'This typically happens when not using `with Environment(): ...` and no environment\n'
        'was explicitly provided.'
    ),
    'PyMultipleActiveEnvironmentsError': (
        'Raised when multiple environments are active simultaneously.\n'
        '\n'
        'This is a logic error, since `vexa_model` only supports one active environment\n'
        'at a time. This is enforced to maintain clarity and safety.'
    ),
    'PyDecodeError': (
        'Raised when decoding or deserialization of binary data fails.\n'
        '\n'
        'This can occur if the encoded data is corrupted, incompatible, or not generated\n'
        'by `.encode()`.'
    ),
    'PyIllegalConstraintNameError': 'Raised when a constraint is tried to be created with an illegal name.',
    'PyTranslationError': 'Raised when an error occurred during translation.',
    'PyModelNotQuadraticError': (
        'Raised when a model is expected to be quadratic but contains higher-order terms.\n'
        '\n'
        'Some solvers or transformations require the model to have at most quadratic\n'
        'expressions. This error signals that unsupported terms were detected.'
    ),
    'PyModelNotUnconstrainedError': (
        'Raised when an operation requires an unconstrained model, but constraints are present.\n'
        '\n'
        'Some solution methods may only work on unconstrained models, such as when\n'
        'transforming a symbolic model to a low-level format.'
    ),
    'PyModelSenseNotMinimizeError': (
        'Raised when an operation requires a model with minimization sense, but has maximization sense.\n'
        '\n'
        'Some model formats only work with minimization sense. In this case, consider\n'
        'setting the sense to `minimize` before the transformation, and multiplying the\n'
        'objective by `-1` if necessary.'
    ),
    'PyModelVtypeError': (
        "Raised when an operation has certain constraints on a model's variable types that are violated.\n"
        '\n'
        'Some solution methods may only work on models where all variables have the same\n'
        'type, or where only certain variable types are permitted.'
    ),
    'PyVariableNamesError': (
        'Raised when the QuboTranslator tries to create a model from a QUBO matrix, '
        'but the provided variable names are invalid.\n'
        '\n'
        'If variable names are provided to the QuboTranslator, they have to be unique, '
        'and the number of names has to match the number of variables in the QUBO matrix.'
    ),
    'PyEvaluationError': 'Raised when an error occured during evaluation of a model.',
    'PySolutionTranslationError': None,
    'PySampleIncorrectLengthError': (
        'Raised when a sample length is different from the number of model variables.\n'
        '\n'
        'When an external solution format is translated to an VexaModel Solution, the number of\n'
        "variable assignments in the solution's sample has to exactly match the number of\n"
        'variables in the model environment that is passed to the translator.'
    ),
    'PySampleUnexpectedVariableError': (
        'Raised when a sample contains a variable with a name that is not present in the environment.\n'
        '\n'
        'When a sample is translated to an VexaModel Result, the currently active environment has to\n'
        'contain the same variables as the sample.'
    ),
    'PySampleIncompatibleVtypeError': (
        "Raised when a sample's assignments have variable types incompatible with the model's variable types.\n"
        '\n'
        'When an external solution format is translated to a VexaModel Solution, the variable\n'
        "assignments are tried to be converted into the model's corresponding variable type.\n"
        'This may fail when the assignment types are incompatible.\n'
        '\n'
        'Note that conversions with precision loss or truncation are admitted, but\n'
        'conversions of variables outside the permitted range will fail.'
    ),
    'PyStartCannotBeInferredError': 'To be raised when the start value in the quicksum cannot be inferred.',
    'PySampleColCreationError': 'Raised when an error occured during creation of a sample column.',
    'PyNoConstraintForKeyError': 'Raised getting a constraint from the constraints that does not exist.',
    'PyTransformationError': 'Raised when an error occured during a transformation.',
    'PyTransformationPassError': 'Raised when an error occured during execution of a transformation pass.',
    'PyAnalysisPassError': 'Raised when an error occured during execution of an analysis pass.',
    'PyIfElsePassError': 'Raised when an error occured during execution of an analysis pass.',
    'PyMetaAnalysisPassError': 'Raised when an error occured during execution of a meta analysis pass.',
    'PyCompilationError': 'Raised when an error occured during compilation.',
    'PyRandomSamplingError': 'Raised when an error occured during random sampling.',
}


@pytest.mark.parametrize("name", list(BASES))
def test_exception_class_base_and_docstring(name):
    cls = getattr(_vx, name)
    base = Exception if BASES[name] is None else getattr(_vx, BASES[name])
    assert cls.__bases__ == (base,)
    assert cls.__doc__ == DOCSTRINGS[name]
    assert cls.__qualname__ == name
    # Nothing of their own beyond what every exception class has.
    assert set(vars(cls)) <= {"__module__", "__doc__", "__weakref__"}
    assert cls("m").args == ("m",)


def test_the_module_adds_exception_classes_in_order():
    assert [n for n in _vx.__all__ if n in BASES] == list(BASES)


@pytest.mark.parametrize(
    "kind,name,message,text",
    [
        (1, "", "", "variable exists: "),
        (3, "a'b", 'say "hi"\n\tnow', "variable name 'a'b' invalid: say \"hi\"\n\tnow"),
        (11, "", "", "internal VexaModel error: ''"),
        (26, "", "", ""),
        (27, "", "", "error in Transformation pass '': "),
        (2, "", "ünïcödé ✓", "variable does not exist: ünïcödé ✓"),
    ],
)
def test_messages_fill_their_templates_unchanged(testing, kind, name, message, text):
    with pytest.raises(BaseException) as raised:
        testing.engine_error(kind, name, message)
    assert raised.value.args == (text,)
