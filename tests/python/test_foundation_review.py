"""A second look at the module's foundation: start-up, the conventions every
class shares, the exception classes, the fault guard, the enumeration classes
with their tokens, and the shared argument conversions."""

import collections
import ctypes
import importlib
import re
import sys
import types
import weakref

import numpy as np
import pytest

from vexa_model import _vx
from vexa_model._vx import (
    PyBounds,
    PyComparator,
    PyCtype,
    PyEnvironment,
    PySense,
    PyTranslationTarget,
    PyUnbounded,
    PyValueSource,
    PyVariable,
    PyVexaModelError,
    PyVtype,
)

ENUMS = [PyVtype, PySense, PyCtype, PyComparator, PyTranslationTarget, PyValueSource]
TOKEN_CLASSES = ENUMS + [PyUnbounded]
KIND = {PyVtype: "vtype", PySense: "sense", PyCtype: "ctype", PyComparator: "comparator",
        PyTranslationTarget: "translation_target", PyValueSource: "value_source", PyUnbounded: "unbounded"}


def a_capsule():
    """A plain capsule object as another native extension would hand one over."""
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    return new(1, b"other.extension", None)


def tokens_of(cls):
    if cls is PyUnbounded:
        return ["builtins.capsule.unbounded"]
    return [getattr(cls, name)._to_capsule() for name in vars(cls) if not name.startswith("_")]


# --- Module start-up -----------------------------------------------------------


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


# --- Conventions shared by the classes -------------------------------------------


@pytest.mark.parametrize(
    "cls,signature,subclassable",
    [
        (PyEnvironment, "()", False),
        (PyVariable, "(name, vtype, bounds=None, env=None)", False),
        (PyBounds, "(lower=..., upper=...)", False),
        (PyUnbounded, "()", True),
    ],
    ids=lambda value: getattr(value, "__name__", None),
)
def test_constructor_classes_carry_only_their_signature(cls, signature, subclassable):
    assert cls.__doc__ == ""
    assert cls.__text_signature__ == signature
    assert cls.__module__ == "builtins" and cls.__qualname__ == cls.__name__
    if subclassable:
        type("Sub", (cls,), {})
    else:
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


INSTANCES = {
    "environment": lambda: PyEnvironment(),
    "variable": lambda: PyVariable("x", PyVtype.Binary, env=PyEnvironment()),
    "bounds": lambda: PyBounds(0, 1),
    "unbounded": lambda: PyUnbounded._from_capsule("builtins.capsule.unbounded"),
    "enum member": lambda: PySense.Max,
}


@pytest.mark.parametrize("make", INSTANCES.values(), ids=INSTANCES.keys())
def test_instances_take_no_new_attributes_and_no_weak_references(make):
    obj = make()
    with pytest.raises(AttributeError):
        obj.added_by_user = 1
    with pytest.raises(TypeError):
        weakref.ref(obj)


@pytest.mark.parametrize("cls", [PyEnvironment, PyBounds, PyVtype])
def test_class_objects_accept_new_attributes(cls):
    cls.added_by_user = 1
    try:
        assert cls.added_by_user == 1
    finally:
        del cls.added_by_user


def test_getters_carry_no_documentation():
    getters = [PyVariable.id, PyVariable.name, PyVariable.vtype, PyVariable.bounds, PyVariable.environment,
               PyBounds.lower, PyBounds.upper]
    assert [g.__doc__ for g in getters if g.__doc__] == []


# --- Exception classes -------------------------------------------------------------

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
        'Raised when the QuboTranslator tries to create a model from a QUBO matrix, but the provided variable names are invalid.\n'
        '\n'
        'If variable names are provided to the QuboTranslator, they have to be unique, and the number of names has to match the number of variables in the QUBO matrix.'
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


# --- Fault guard -------------------------------------------------------------------


def test_fault_record_names_the_location_then_the_message_then_a_backtrace(testing):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("where it broke")
    first, message, *backtrace = testing.last_panic().split("\n")
    assert re.fullmatch(r"panicked at .+:\d+:\d+:", first)
    assert message == "where it broke"
    assert backtrace and backtrace[0].strip()


def test_an_engine_error_writes_no_report_and_keeps_the_record(testing, capfd):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("kept")
    capfd.readouterr()
    with pytest.raises(_vx.PyVariableExistsError):
        testing.engine_error(1, "", "x")
    assert capfd.readouterr().err == ""
    assert testing.last_panic().split("\n")[1] == "kept"


def test_the_recording_hook_is_gone_once_the_guarded_call_ends(testing, capfd):
    with pytest.raises(_vx.PyInternalPanicError):
        testing.fault_in_body("recorded")
    capfd.readouterr()
    # A fault outside any guarded call is reported by the default hook only.
    with pytest.raises(BaseException):
        testing.fault_in_arguments({"k": "outside"})
    assert "argument conversion fault on outside" in capfd.readouterr().err
    assert testing.last_panic().split("\n")[1] == "recorded"


def test_a_resumed_panic_is_reported_once_and_recorded_as_the_first_fault(testing, capfd):
    def calls_an_unguarded_member():
        testing.fault_in_arguments({"k": "first"})

    with pytest.raises(_vx.PyInternalPanicError):
        testing.call_guarded(calls_an_unguarded_member)
    report_lines = capfd.readouterr().err.splitlines()
    assert report_lines.count("argument conversion fault on first") == 1
    assert testing.last_panic().split("\n")[1] == "argument conversion fault on first"


# --- Enumeration classes -------------------------------------------------------------


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class OnlyInt:
    def __int__(self):
        return 2


class IndexFails:
    def __index__(self):
        raise ValueError("no index")


@pytest.mark.parametrize(
    "other,equal",
    [
        (np.int64(2), True),
        (Index(2), True),
        (OnlyInt(), False),
        (2**63, False),
        (-(2**63) - 1, False),
        ("2", False),
        (Index(2**70), False),
        (IndexFails(), False),
        (PyComparator.Ge, False),
        (PyVtype.Spin._from_capsule("builtins.capsule.vtype.spin"), True),
    ],
    ids=["numpy int", "__index__", "__int__ only", "2**63", "below int64", "text", "huge __index__",
         "failing __index__", "other enum", "token"],
)
def test_members_compare_through_the_index_protocol_only(other, equal):
    assert (PyVtype.Spin == other) is equal
    assert (PyVtype.Spin != other) is (not equal)
    assert bool(other == PyVtype.Spin) is equal


@pytest.mark.parametrize("cls", ENUMS[:5], ids=lambda c: c.__name__)
def test_members_are_unequal_to_none(cls):
    member = getattr(cls, next(name for name in vars(cls) if not name.startswith("_")))
    assert (member == None) is False  # noqa: E711
    assert (None == member) is False  # noqa: E711
    assert (member != None) is True  # noqa: E711
    assert member not in [None, -1]


@pytest.mark.parametrize(
    "compare",
    [
        lambda: PyVtype.Spin <= 2,
        lambda: 2 < PyVtype.Spin,
        lambda: PyVtype.Spin >= PyVtype.Spin,
        lambda: PyValueSource.Raw < PyValueSource.Obj,
        lambda: PySense.Max > Index(0),
    ],
)
def test_members_cannot_be_ordered(compare):
    with pytest.raises(TypeError):
        compare()


def test_members_have_no_number_protocol_beyond_int():
    assert int(PyValueSource.Obj) == 1
    assert format(PySense.Max, "") == "PySense.Max" and f"{PyCtype.LessEqual}" == "PyCtype.LessEqual"
    with pytest.raises(TypeError):
        format(PySense.Max, ">20")
    with pytest.raises(TypeError):
        float(PyVtype.Spin)
    with pytest.raises(TypeError):
        range(PyVtype.Spin)


@pytest.mark.parametrize("cls", ENUMS, ids=lambda c: c.__name__)
def test_class_attributes_are_set_in_number_order(cls):
    names = [name for name in vars(cls) if not name.startswith("_")]
    assert [int(getattr(cls, name)) for name in names] == list(range(len(names)))


# --- Tokens ----------------------------------------------------------------------------


@pytest.mark.parametrize("receiver", TOKEN_CLASSES, ids=lambda c: c.__name__)
def test_tokens_of_other_classes_are_refused(receiver):
    for cls in TOKEN_CLASSES:
        if cls is receiver:
            continue
        for token in tokens_of(cls):
            with pytest.raises(PyVexaModelError) as raised:
                receiver._from_capsule(token)
            assert str(raised.value) == f"internal VexaModel error: 'unknown {KIND[receiver]} capsule: {token}'"


@pytest.mark.parametrize("cls", TOKEN_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize(
    "make,type_name",
    [(lambda: 5, "int"), (lambda: PyVtype.Spin, "PyVtype"), (a_capsule, "PyCapsule")],
    ids=["int", "member", "capsule"],
)
def test_token_readers_take_text_only(cls, make, type_name):
    with pytest.raises(TypeError) as raised:
        cls._from_capsule(make())
    assert str(raised.value) == f"argument 'capsule': '{type_name}' object cannot be cast as 'str'"


@pytest.mark.parametrize("cls", ENUMS, ids=lambda c: c.__name__)
def test_token_readers_refuse_none_through_the_text_conversion(cls):
    with pytest.raises(TypeError) as raised:
        cls._from_capsule(None)
    assert str(raised.value) == "argument 'capsule': 'NoneType' object cannot be cast as 'str'"


def test_unbounded_reader_refuses_none_through_the_text_conversion():
    with pytest.raises(TypeError) as raised:
        PyUnbounded._from_capsule(None)
    assert str(raised.value) == "argument 'capsule': 'NoneType' object cannot be cast as 'str'"


def test_unbounded_tokens_through_a_subclass():
    class Marker(PyUnbounded):
        pass

    made = Marker._from_capsule(capsule="builtins.capsule.unbounded")
    assert type(made) is PyUnbounded
    assert made._to_capsule() == "builtins.capsule.unbounded"
    assert PyBounds(made).lower is PyUnbounded


# --- Argument conversions ------------------------------------------------------------


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def wrappers_of(env):
    class ClassLevel:
        _env = env

    class Lookup:
        def __getattr__(self, name):
            if name == "_env":
                return env
            raise AttributeError(name)

    class Property:
        @property
        def _env(self):
            return env

    return [Holder(_env=env), ClassLevel(), Lookup(), Property()]


def refused_for(env):
    class Raises:
        @property
        def _env(self):
            raise ValueError("not now")

    class LookupFails:
        def __getattr__(self, name):
            raise KeyError(name)

    return [None, 5, Holder(_env=Holder(_env=env)), Holder(_env=5), Raises(), LookupFails(), Holder(_v=env)]


def test_environment_arguments_accept_one_level_of_wrapping():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    for wrapper in wrappers_of(env):
        assert env.equal_contents(wrapper)
        assert env == wrapper and not (env != wrapper)


def test_environment_arguments_refuse_everything_else_without_a_cause():
    env = PyEnvironment()
    for other in refused_for(env):
        with pytest.raises(TypeError) as raised:
            env.equal_contents(other)
        assert str(raised.value) == "argument 'other': Expected (Py)Environment"
        assert raised.value.__cause__ is None
        assert (env == other) is False and (env != other) is True


def test_cast_errors_name_the_qualified_type():
    class Local:
        pass

    with pytest.raises(TypeError) as raised:
        PyEnvironment().get_variable(Local())
    assert str(raised.value) == f"argument 'name': '{Local.__qualname__}' object cannot be cast as 'str'"


def test_text_arguments_take_str_subclasses_and_pass_encoding_errors_on():
    class Name(str):
        pass

    env = PyEnvironment()
    PyVariable(Name("x"), PyVtype.Real, env=env)
    assert Name("x") in env
    assert type(env.get_variable(Name("x")).name) is str
    for call in (lambda: env.get_variable("\ud800"), lambda: "\ud800" in env,
                 lambda: PyVariable("\ud800", PyVtype.Real, env=env)):
        with pytest.raises(UnicodeEncodeError):
            call()


def test_only_exact_type_errors_are_renamed_and_they_keep_their_cause(testing):
    cause = KeyError("k")

    class Chained:
        def __float__(self):
            raise TypeError("no float") from cause

    class NarrowTypeError(TypeError):
        pass

    class Narrow:
        def __float__(self):
            raise NarrowTypeError("narrow")

    class Wrong:
        def __float__(self):
            raise ValueError("wrong value")

    with pytest.raises(TypeError) as raised:
        testing.float_list([Chained()])
    assert type(raised.value) is TypeError and str(raised.value) == "argument 'values': no float"
    assert raised.value.__cause__ is cause
    with pytest.raises(NarrowTypeError, match="^narrow$"):
        testing.float_list([Narrow()])
    with pytest.raises(ValueError, match="^wrong value$"):
        testing.float_list([1.0, Wrong()])


def test_list_conversion_reads_sequences_through_iteration(testing):
    class NoLength:
        def __len__(self):
            raise ValueError("no length")

        def __getitem__(self, i):
            if i < 3:
                return float(i)
            raise IndexError(i)

    class Breaks:
        def __len__(self):
            return 5

        def __getitem__(self, i):
            if i == 1:
                raise KeyError("broken item")
            return 1.0

    class Text(str):
        pass

    assert testing.float_list(NoLength()) == 3
    with pytest.raises(KeyError):
        testing.float_list(Breaks())
    with pytest.raises(TypeError, match="^argument 'values': Can't extract `str` to `Vec`$"):
        testing.float_list(Text("ab"))
    with pytest.raises(TypeError, match="^argument 'values': 'dict' object cannot be cast as 'Sequence'$"):
        testing.float_list({"a": 1.0})


def test_dict_conversion(testing):
    class Sneaky(dict):
        def __iter__(self):
            raise RuntimeError("not used")

        def items(self):
            raise RuntimeError("not used")

    ordered = collections.OrderedDict([("z", 1), ("a", 2)])
    assert testing.convert_dict(ordered, lambda key: None) == [("z", 1.0), ("a", 2.0)]
    assert testing.convert_dict(Sneaky(q=1.5), lambda key: None) == [("q", 1.5)]
    with pytest.raises(TypeError, match="^argument 'value': 'mappingproxy' object cannot be cast as 'dict'$"):
        testing.convert_dict(types.MappingProxyType({"a": 1.0}), lambda key: None)

    data = {"a": 1.0, "b": 2.0}

    def replace_a(key):
        if key == "a":
            del data["a"]
            data["c"] = 3.0

    with pytest.raises(BaseException) as raised:
        testing.convert_dict(data, replace_a)
    assert not isinstance(raised.value, Exception)
    assert "dictionary keys changed during iteration" in str(raised.value)


def test_union_failure_lines_show_qualified_names_and_cause_chains(testing):
    class Unprintable(Exception):
        def __str__(self):
            raise RuntimeError("no text")

    class Outer(ValueError):
        pass

    class NoText:
        def __float__(self):
            raise Unprintable()

    class Chain:
        def __float__(self):
            raise Outer("outer") from KeyError("inner")

    prefix = "- variant Num (Num): TypeError: failed to extract field TextOrNum::Num.0, caused by "
    for value, tail in [
        (NoText(), f"{Unprintable.__qualname__}: <exception str() failed>"),
        (Chain(), f"{Outer.__qualname__}: outer, caused by KeyError: 'inner'"),
    ]:
        with pytest.raises(TypeError) as raised:
            testing.text_or_number(value)
        assert str(raised.value).splitlines()[2] == prefix + tail
