"""The module's whole surface against its tables: the module body and `__all__`,
and every class's name, signature, flags, thread binding and class attributes."""

import ast
import inspect
import keyword
import re
import threading

import pytest

from module_tables import EXCEPTIONS, MODULE_CLASSES
from vexa_model import _vx

# --- The module body -------------------------------------------------------------------------

ALL = ["__version__", "quicksum", *MODULE_CLASSES, *EXCEPTIONS]

RETURNED_ONLY = [
    "PyTiming", "PyResultView", "PyResultIterator", "PySampleView", "PySampleIterator", "PySamplesIterator",
    "PyBinarySpinInfo", "MaxBias", "MinConstraintValues", "IfElseInfo", "IntegerToBinaryInfo",
]

def test_the_tables_themselves():
    assert len(ALL) == 91 and len(set(ALL)) == 91
    assert len(MODULE_CLASSES) + len(RETURNED_ONLY) == len(CLASSES) == 63
    assert [row[0] for row in CLASSES] == MODULE_CLASSES + RETURNED_ONLY


def test_all_lists_the_91_names_in_the_order_of_the_body():
    assert list(_vx.__all__) == ALL
    for name in ALL:
        assert hasattr(_vx, name)


def test_module_attributes():
    assert _vx.__version__ == "0.5.9"
    assert _vx.__doc__ == ""
    assert _vx.quicksum.__text_signature__ == "(iterable, start=None)" and _vx.quicksum.__doc__ is None
    for name in RETURNED_ONLY:
        assert not hasattr(_vx, name)
    for name in EXCEPTIONS:
        exc = getattr(_vx, name)
        assert issubclass(exc, Exception) and exc.__name__ == name
        assert exc.__module__ == "builtins.errors"
    # Every base comes before the classes derived from it.
    for position, name in enumerate(EXCEPTIONS):
        for base in getattr(_vx, name).__mro__[1:]:
            if base.__name__ in EXCEPTIONS:
                assert EXCEPTIONS.index(base.__name__) < position


# --- The class table -------------------------------------------------------------------------
#
# (name, constructor signature or None, settings, class attributes in order)
# Settings: "S" subclassable, "T" thread-bound, "H" `__hash__` is None (equality of its own
# without a hash of its own).

CLASSES = [
    ("PyValueSource", None, "", ("Raw", "Obj")),
    ("PyVtype", None, "H", ("Binary", "InvertedBinary", "Spin", "Integer", "Real")),
    ("PySense", None, "H", ("Min", "Max")),
    ("PyCtype", None, "H", ("Unconstrained", "Equality", "Inequality", "LessEqual", "GreaterEqual")),
    ("PyComparator", None, "H", ("Eq", "Le", "Ge")),
    ("PyTranslationTarget", None, "H", ("Qubo", "Lp", "Mps", "Bqm", "Cqm")),
    ("PyUnbounded", "()", "S", ()),
    ("PyExpression", "(env=None)", "SH", ()),
    ("PyVariable", "(name, vtype, bounds=None, env=None)", "", ()),
    ("PyEnvironment", "()", "H", ()),
    ("PyBounds", "(lower=..., upper=...)", "H", ()),
    ("PyModel", "(name, sense, env)", "", ()),
    ("PyModelMetadata", "()", "S", ()),
    ("PyConstraint", "(lhs, rhs, cmp, name=None)", "SH", ()),
    ("PyModelSpecs", "(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)", "", ()),
    ("PyConstraintCollection", "()", "H", ()),
    ("PySolution", "(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, timing, "
                   "sense, env, vtypes, tol)", "H", ()),
    ("PyTimer", None, "", ()),
    ("PyConstraintCollectionIterator", None, "", ()),
    ("PyExpressionIterator", None, "", ()),
    ("PyConstant", None, "S", ()),
    ("PyLinear", None, "S", ("__match_args__",)),
    ("PyQuadratic", None, "S", ("__match_args__",)),
    ("PyHigherOrder", None, "S", ("__match_args__",)),
    ("PyLpTranslator", None, "", ()),
    ("PyMpsTranslator", None, "", ()),
    ("PyBqmTranslator", None, "", ()),
    ("PyQuboTranslator", None, "", ()),
    ("PyQubo", None, "", ()),
    ("PyPassManager", "(passes)", "T", ()),
    ("PyPipeline", "(passes, name=None)", "ST", ()),
    ("PyIfElsePass", "(requires, condition, then, otherwise, name=None)", "ST", ()),
    ("PyIR", None, "", ()),
    ("PyAnalysisCache", "()", "", ()),
    ("PyLogElement", None, "", ()),
    ("PyActionType", None, "H", ("DidTransform", "DidAnalysis", "DidAnalysisTransform", "DidIfElse", "DidPipeline",
                                 "DidNothing")),
    ("PyTransformationOutcome", "(model, action, analysis=None)", "", ()),
    ("PyTransformationPass", "(*args, **kwargs)", "S", ()),
    ("PyAnalysisPass", "(*args, **kwargs)", "S", ()),
    ("PyMetaAnalysisPass", "(*args, **kwargs)", "S", ()),
    ("PyChangeSensePass", "(sense)", "", ()),
    ("PyMaxBiasAnalysis", "()", "", ()),
    ("PyBinarySpinPass", "(vtype, prefix)", "", ()),
    ("PyToUnconstrainedBinaryPipeline", None, "", ()),
    ("PyToBinaryMinimizationPipeline", None, "", ()),
    ("PyIntegerToBinaryPass", "()", "", ()),
    ("PyCheckModelSpecsAnalysis", "(specs)", "", ()),
    ("PyEqualityConstraintsToQuadraticPenaltyPass", "(penalty_scaling)", "", ()),
    ("PyGeToLeConstraintsPass", "()", "", ()),
    ("PyLeToEqConstraintsPass", "()", "", ()),
    ("PyMinValueForConstraintsAnalysis", "()", "", ()),
    ("PySpecsAnalysis", "()", "", ()),
    ("PyTiming", None, "H", ()),
    ("PyResultView", None, "", ()),
    ("PyResultIterator", None, "", ()),
    ("PySampleView", None, "", ()),
    ("PySampleIterator", None, "", ()),
    ("PySamplesIterator", None, "", ()),
    ("PyBinarySpinInfo", None, "", ()),
    ("MaxBias", None, "", ()),
    ("MinConstraintValues", None, "", ()),
    ("IfElseInfo", None, "", ()),
    ("IntegerToBinaryInfo", None, "", ()),
]

MATCH_ARGS = {"PyLinear": ("var",), "PyQuadratic": ("var_a", "var_b"), "PyHigherOrder": ("vars",)}


# Returned-only classes are reached through objects that calls return.
def small_model():
    env = _vx.PyEnvironment()
    x = _vx.PyVariable("x", _vx.PyVtype.Binary, env=env)
    n = _vx.PyVariable("n", _vx.PyVtype.Integer, _vx.PyBounds(0, 3), env=env)
    model = _vx.PyModel("m", _vx.PySense.Min, env)
    model.objective = 2 * x + n
    model.add_constraint(x + n <= 2, "c")
    return model


def small_solution():
    env = _vx.PyEnvironment()
    for name in ("x", "y"):
        _vx.PyVariable(name, _vx.PyVtype.Binary, env=env)
    return _vx.PySolution([{"x": 1, "y": 0}], None, None, None, None, None, None, None, None, env, None, None)


def analysis_of(pass_object, model=None):
    result = pass_object.run(model if model is not None else small_model(), _vx.PyAnalysisCache())
    return getattr(result, "analysis", result)


RETURNED_MAKERS = {
    "PyTiming": lambda: _vx.PyTimer.start().stop(),
    "PyResultView": lambda: small_solution()[0],
    "PyResultIterator": lambda: iter(small_solution()),
    "PySampleView": lambda: small_solution()[0].sample,
    "PySampleIterator": lambda: iter(small_solution()[0].sample),
    "PySamplesIterator": lambda: small_solution().samples,
    "PyBinarySpinInfo": lambda: analysis_of(_vx.PyBinarySpinPass(_vx.PyVtype.Spin, "s_")),
    "MaxBias": lambda: analysis_of(_vx.PyMaxBiasAnalysis()),
    "MinConstraintValues": lambda: analysis_of(_vx.PyMinValueForConstraintsAnalysis()),
    "IfElseInfo": lambda: _vx.PyPassManager(
        [_vx.PyIfElsePass([], lambda cache: True, _vx.PyPipeline([]), _vx.PyPipeline([]), name="branch")]
    ).run(small_model()).cache["branch"],
    "IntegerToBinaryInfo": lambda: analysis_of(_vx.PyIntegerToBinaryPass()),
}


def class_named(name):
    if name in RETURNED_MAKERS:
        return type(RETURNED_MAKERS[name]())
    return getattr(_vx, name)


BASETYPE = 1 << 10
DISALLOW_INSTANTIATION = 1 << 7
HAVE_GC = 1 << 14
IMMUTABLETYPE = 1 << 8
MAPPING_OR_SEQUENCE = (1 << 6) | (1 << 5)


@pytest.mark.parametrize("name,signature,settings,attributes", CLASSES, ids=[row[0] for row in CLASSES])
def test_class_row(name, signature, settings, attributes):
    cls = class_named(name)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, name, "builtins")
    assert cls.__bases__ == (object,)
    assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0
    assert not cls.__flags__ & (HAVE_GC | IMMUTABLETYPE | MAPPING_OR_SEQUENCE)

    if signature is None:
        assert cls.__doc__ is None
        assert cls.__flags__ & DISALLOW_INSTANTIATION
        with pytest.raises(TypeError, match=f"builtins.{name}"):
            cls()
        with pytest.raises(TypeError):
            cls.__new__(cls)
    else:
        assert cls.__doc__ == ""
        assert cls.__text_signature__ == signature
        assert not cls.__flags__ & DISALLOW_INSTANTIATION

    if "S" in settings:
        assert cls.__flags__ & BASETYPE
        type("Derived", (cls,), {})
    else:
        assert not cls.__flags__ & BASETYPE
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})

    assert (vars(cls).get("__hash__", ...) is None) == ("H" in settings)

    for attribute in attributes:
        value = getattr(cls, attribute)
        if attribute == "__match_args__":
            assert value == MATCH_ARGS[name]
        else:
            assert type(value) is cls and getattr(cls, attribute) is value
            assert repr(value) == f"{name}.{attribute}"
    # The members come in the order of the table, one value each.
    own = [key for key in vars(cls) if key in attributes]
    assert own == list(attributes)


def test_instances_of_a_class_without_a_slot_take_no_attributes():
    model = small_model()
    with pytest.raises(AttributeError):
        model.added = 1
    import weakref

    with pytest.raises(TypeError):
        weakref.ref(model)


# --- Thread-bound classes --------------------------------------------------------------------

# (make one, use it): a conditional pass has no member of its own besides its constructor,
# so a pipeline that takes it in is what touches it.
THREAD_BOUND = {
    "PyPassManager": (lambda: _vx.PyPassManager([]), repr),
    "PyPipeline": (lambda: _vx.PyPipeline([]), len),
    "PyIfElsePass": (lambda: _vx.PyIfElsePass([], lambda cache: True, _vx.PyPipeline([]), _vx.PyPipeline([])),
                     lambda made: len(_vx.PyPipeline([made]))),
}


def on_another_thread(function):
    outcome = []

    def run():
        try:
            outcome.append(function())
        except BaseException as error:  # the binding layer's panic exception included
            outcome.append(error)

    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    return outcome[0]


@pytest.mark.parametrize("name", THREAD_BOUND)
def test_thread_bound_instances_refuse_other_threads(name):
    class_named(name)
    make, use = THREAD_BOUND[name]
    made = make()
    answer = use(made)
    refused = on_another_thread(lambda: use(made))
    assert isinstance(refused, BaseException) and not isinstance(refused, Exception)
    assert f"{name} is unsendable, but sent to another thread" in str(refused)
    # The refusal took no borrow: the owner goes on using it.
    assert use(made) == answer


@pytest.mark.parametrize("make", [small_model, small_solution], ids=["model", "solution"])
def test_other_classes_serve_any_thread(make):
    made = make()
    assert on_another_thread(lambda: str(made)) == str(made)


# --- Operator methods called directly ----------------------------------------------------------
#
# Like the interpreter's own slot wrappers: a wrong number of arguments or a receiver of
# another class is a TypeError; an operand that does not fit gives NotImplemented.


def operands():
    env = _vx.PyEnvironment()
    x = _vx.PyVariable("x", _vx.PyVtype.Binary, env=env)
    e = x + 1
    return {
        "variable": x, "expression": e, "constraint": e <= 1, "collection": _vx.PyConstraintCollection(),
        "enum": _vx.PySense.Min, "solution": small_solution(), "timing": _vx.PyTimer.start().stop(),
        "bounds": _vx.PyBounds(0, 1), "environment": env,
    }


OPERATOR_CALLS = [
    ("variable", "__add__", ()), ("variable", "__radd__", (1, 2)), ("variable", "__sub__", ()),
    ("variable", "__rsub__", ()), ("variable", "__mul__", (1, 2)), ("variable", "__rmul__", ()),
    ("variable", "__pow__", ()), ("variable", "__pow__", (2, None, 3)), ("variable", "__eq__", ()),
    ("variable", "__le__", (1, 2)), ("variable", "__ge__", ()), ("variable", "__ne__", ()),
    ("expression", "__add__", ()), ("expression", "__iadd__", (1, 2)), ("expression", "__isub__", ()),
    ("expression", "__imul__", ()), ("expression", "__ipow__", ()), ("expression", "__rsub__", (1, 2)),
    ("expression", "__eq__", ()), ("expression", "__ne__", (1, 2)),
    ("constraint", "__eq__", ()), ("constraint", "__ne__", ()),
    ("collection", "__iadd__", ()), ("collection", "__eq__", (1, 2)), ("collection", "__ne__", ()),
    ("enum", "__eq__", ()), ("enum", "__ne__", (1, 2)),
    ("solution", "__eq__", ()), ("solution", "__ne__", ()),
    ("timing", "__eq__", ()), ("timing", "__ne__", (1, 2)),
]


@pytest.mark.parametrize("kind,name,args", OPERATOR_CALLS)
def test_operator_methods_with_a_wrong_number_of_arguments_raise(kind, name, args):
    with pytest.raises(TypeError):
        getattr(operands()[kind], name)(*args)


@pytest.mark.parametrize("kind", ["variable", "expression"])
def test_operator_methods_answer_not_implemented_for_an_operand_that_does_not_fit(kind):
    made = operands()[kind]
    for name in ("__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__", "__eq__", "__le__"):
        assert getattr(made, name)("a") is NotImplemented
    cls = type(made)
    with pytest.raises(TypeError):
        cls.__add__(5, made)


@pytest.mark.parametrize("kind", ["variable", "expression", "constraint", "collection", "solution", "timing"])
def test_not_equal_refuses_a_receiver_of_another_class(kind):
    made = operands()[kind]
    for receiver in (5, None):
        with pytest.raises(TypeError):
            type(made).__ne__(receiver, made)
    if kind != "variable":  # a variable refuses to be compared with itself directly
        assert made.__ne__(made) is False


ARITHMETIC = ["__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__"]
EQUALITY = ["__eq__", "__ne__"]
OPERATORS = {
    "variable": ARITHMETIC + EQUALITY + ["__le__", "__ge__", "__pow__", "__neg__", "__invert__"],
    "expression": ARITHMETIC + EQUALITY + ["__le__", "__ge__", "__iadd__", "__isub__", "__imul__", "__pow__",
                                           "__ipow__", "__neg__"],
    "collection": EQUALITY + ["__iadd__"],
    **{kind: EQUALITY for kind in ("constraint", "enum", "solution", "timing", "bounds", "environment")},
}
KEYWORD_CALLS = [(kind, name) for kind, names in OPERATORS.items() for name in names]


@pytest.mark.parametrize("kind,name", KEYWORD_CALLS, ids=[f"{kind}.{name}" for kind, name in KEYWORD_CALLS])
def test_operator_methods_take_no_keywords(kind, name):
    made = operands()[kind]
    method = getattr(made, name)
    for name_given in ("other", "rhs", "lhs", "value"):
        with pytest.raises(TypeError):
            method(**{name_given: 1})
    if name in ("__pow__", "__ipow__"):
        with pytest.raises(TypeError):
            method(2, modulo=None)
        assert method(1, None) is not NotImplemented  # the modulo stays an optional second operand


# --- Member inventory --------------------------------------------------------------------------
#
# Per class: "m" instance methods, "s" static methods, "c" class methods, "p" read-only
# properties, "w" properties with a setter, "a" class attributes, "slots" the type slots.

INVENTORY = {
    "PyValueSource": "m: _to_capsule | s: _from_capsule | a: Raw Obj | slots: tp_repr nb_int",
    "PyVtype": "m: _to_capsule | s: _from_capsule | a: Binary InvertedBinary Spin Integer Real "
               "| slots: tp_repr nb_int tp_richcompare",
    "PySense": "m: _to_capsule | s: _from_capsule | a: Min Max | slots: tp_repr nb_int tp_richcompare",
    "PyCtype": "m: _to_capsule | s: _from_capsule | a: Unconstrained Equality Inequality LessEqual GreaterEqual "
               "| slots: tp_repr nb_int tp_richcompare",
    "PyComparator": "m: _to_capsule | s: _from_capsule | a: Eq Le Ge | slots: tp_repr nb_int tp_richcompare",
    "PyTranslationTarget": "m: _to_capsule | s: _from_capsule | a: Qubo Lp Mps Bqm Cqm "
                           "| slots: tp_repr nb_int tp_richcompare",
    "PyUnbounded": "m: _to_capsule | s: _from_capsule | slots: tp_new tp_repr tp_str",
    "PyExpression": "m: get_offset get_linear get_quadratic get_higher_order items variables degree linear_items "
                    "quadratic_items higher_order_items is_constant has_quadratic has_higher_order _to_capsule "
                    "encode serialize is_equal equal_contents separate evaluate evaluate_sample substitute "
                    "| s: deep_clone_many _from_capsule const | c: decode deserialize "
                    "| p: environment num_variables "
                    "| slots: tp_str nb_inplace_add nb_inplace_subtract nb_inplace_multiply nb_inplace_power "
                    "nb_negative nb_add nb_subtract nb_multiply nb_power tp_new tp_richcompare",
    "PyVariable": "m: _to_capsule is_equal inv | s: _from_capsule | p: id name bounds vtype environment "
                  "| slots: tp_str tp_repr tp_richcompare tp_new nb_invert nb_negative nb_add nb_subtract "
                  "nb_multiply nb_power tp_hash",
    "PyEnvironment": "m: encode serialize equal_contents get_variable variables __enter__ __exit__ _to_capsule "
                     "| s: _from_capsule | c: decode deserialize _from_ctx | p: id num_variables "
                     "| slots: tp_new tp_str tp_richcompare sq_contains",
    "PyBounds": "m: _to_capsule | s: _from_capsule binary spin integer real | p: lower upper "
                "| slots: tp_str tp_repr tp_new tp_richcompare",
    "PyModel": "m: _to_capsule encode serialize set_sense add_variable add_variables add_variable_with_fallback "
               "add_constraint add_constraints set_objective add_objective substitute evaluate evaluate_sample "
               "equal_contents violated_constraints satisfies deep_clone variables vtypes get_variable hash "
               "get_specs | s: _from_capsule | c: decode deserialize "
               "| p: num_variables num_constraints environment | w: _metadata name sense objective constraints "
               "| slots: tp_new tp_str tp_repr tp_hash",
    "PyModelMetadata": "m: get_item set_item del_item to_dict "
                       "| slots: tp_new mp_length sq_contains mp_subscript tp_str tp_repr mp_ass_subscript",
    "PyConstraint": "m: equal_contents _to_capsule | s: _from_capsule | p: lhs rhs comparator | w: name "
                    "| slots: tp_new tp_richcompare tp_str tp_repr",
    "PyModelSpecs": "m: satisfies | p: sense vtypes constraints max_degree max_constraint_degree max_num_variables "
                    "| slots: tp_new tp_str tp_repr",
    "PyConstraintCollection": "m: add_constraint add_constraints remove encode serialize items get ctypes "
                              "equal_contents _to_capsule | s: _from_capsule | c: decode deserialize "
                              "| slots: tp_str tp_new nb_inplace_add mp_ass_subscript mp_subscript mp_length "
                              "sq_contains tp_iter tp_richcompare",
    "PySolution": "m: best cvar temperature_weighted expectation_value feasibility_ratio "
                  "highest_constraint_violation aggregate filter filter_feasible add_var add_vars remove_var "
                  "remove_vars print encode serialize _to_capsule "
                  "| s: _from_capsule from_dict from_dicts from_arrays from_counts from_random from_many "
                  "| c: decode deserialize | p: counts sense results samples variable_names best_sample_idx "
                  "| w: obj_values raw_energies runtime "
                  "| slots: tp_str tp_repr mp_subscript tp_iter mp_length tp_richcompare tp_new",
    "PyTimer": "m: stop | s: start",
    "PyConstraintCollectionIterator": "slots: tp_iter tp_iternext",
    "PyExpressionIterator": "slots: tp_iter tp_iternext",
    "PyConstant": "slots: tp_str",
    "PyLinear": "p: var | a: __match_args__ | slots: tp_str",
    "PyQuadratic": "p: var_a var_b | a: __match_args__ | slots: tp_str",
    "PyHigherOrder": "p: vars | a: __match_args__ | slots: tp_str",
    "PyLpTranslator": "s: to_vx from_vx",
    "PyMpsTranslator": "s: to_vx from_vx",
    "PyBqmTranslator": "s: to_vx from_vx",
    "PyQuboTranslator": "s: to_vx from_vx",
    "PyQubo": "p: matrix variable_names name offset vtype",
    "PyPassManager": "m: add run backwards | slots: tp_new tp_str tp_repr",
    "PyPipeline": "m: clear add | p: name requires satisfies passes | slots: tp_new mp_length tp_str tp_repr",
    "PyIfElsePass": "slots: tp_new",
    "PyIR": "p: model cache execution_log",
    "PyAnalysisCache": "slots: tp_new mp_subscript sq_contains",
    "PyLogElement": "p: pass_name timing kind components",
    "PyActionType": "a: DidTransform DidAnalysis DidAnalysisTransform DidIfElse DidPipeline DidNothing "
                    "| slots: tp_repr nb_int tp_richcompare",
    "PyTransformationOutcome": "w: model action analysis | s: nothing | slots: tp_new",
    "PyTransformationPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyAnalysisPass": "m: run | p: name requires | slots: tp_new",
    "PyMetaAnalysisPass": "m: run | p: name requires | slots: tp_new",
    "PyChangeSensePass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyMaxBiasAnalysis": "m: run | p: name requires | slots: tp_new",
    "PyBinarySpinPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyToUnconstrainedBinaryPipeline": "s: create",
    "PyToBinaryMinimizationPipeline": "s: create",
    "PyIntegerToBinaryPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyCheckModelSpecsAnalysis": "m: run | p: name requires | slots: tp_new",
    "PyEqualityConstraintsToQuadraticPenaltyPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyGeToLeConstraintsPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyLeToEqConstraintsPass": "m: run backwards | p: name requires invalidates | slots: tp_new",
    "PyMinValueForConstraintsAnalysis": "m: run | p: name requires | slots: tp_new",
    "PySpecsAnalysis": "m: run | p: name requires | slots: tp_new",
    "PyTiming": "m: add_qpu | p: start end total total_seconds | w: qpu | slots: tp_str tp_repr tp_richcompare",
    "PyResultView": "p: counts obj_value raw_energy constraints variable_bounds feasible sample | slots: tp_str",
    "PyResultIterator": "slots: tp_iter tp_iternext",
    "PySampleView": "m: to_dict | slots: mp_subscript mp_length sq_contains tp_iter tp_str",
    "PySampleIterator": "slots: tp_iter tp_iternext mp_length",
    "PySamplesIterator": "m: tolist | slots: tp_iter tp_iternext mp_subscript mp_length tp_str",
    "PyBinarySpinInfo": "p: old_vtype new_vtype map",
    "MaxBias": "p: val",
    "MinConstraintValues": "p: vals",
    "IfElseInfo": "p: fulfilled_condition",
    "IntegerToBinaryInfo": "p: varmap offsetmap",
}

# The text signature of every method, static method and class method, as `__text_signature__`
# reads it after the name: `$self` for a method, `$cls` for a class method, nothing for a static
# one.
SIGNATURES = {
    "PyValueSource": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyVtype": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PySense": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyCtype": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyComparator": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyTranslationTarget": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyUnbounded": ["_to_capsule($self)", "_from_capsule(capsule)"],
    "PyExpression": ["get_offset($self)", "get_linear($self, var)", "get_quadratic($self, u, v)",
        "get_higher_order($self, vars)", "items($self)", "variables($self)", "degree($self)", "linear_items($self)",
        "quadratic_items($self)", "higher_order_items($self)", "is_constant($self)", "has_quadratic($self)",
        "has_higher_order($self)", "_to_capsule($self)", "encode($self, compress=True, level=3)",
        "serialize($self, compress=True, level=3)", "is_equal($self, other)", "equal_contents($self, other)",
        "separate($self, variables)", "evaluate($self, sol)", "evaluate_sample($self, sample)",
        "substitute($self, target, replacement)", "deep_clone_many(exprs)", "_from_capsule(capsule)",
        "const(val, env=None)", "decode($cls, data, env)", "deserialize($cls, data, env)"],
    "PyVariable": ["_to_capsule($self)", "is_equal($self, other)", "inv($self)", "_from_capsule(capsule)"],
    "PyEnvironment": ["encode($self, compress=True, level=3)", "serialize($self, compress=True, level=3)",
        "equal_contents($self, other)", "get_variable($self, name)", "variables($self)", "__enter__($self)",
        "__exit__($self, _exc_type, _exc_value, _traceback)", "_to_capsule($self)", "_from_capsule(capsule)",
        "decode($cls, data)", "deserialize($cls, data)", "_from_ctx($cls)"],
    "PyBounds": ["_to_capsule($self)", "_from_capsule(capsule)", "binary()", "spin()", "integer()", "real()"],
    "PyModel": ["_to_capsule($self)", "encode($self, compress=True, level=3)",
        "serialize($self, compress=True, level=3)", "set_sense($self, sense)",
        "add_variable($self, name, vtype=None, lower=..., upper=...)",
        "add_variables($self, name, shape, vtype=None, lower=..., upper=..., with_fallback=False, delimiter=None)",
        "add_variable_with_fallback($self, name, vtype=None, lower=..., upper=...)",
        "add_constraint($self, constraint, name=None)", "add_constraints($self, constraints, name)",
        "set_objective($self, expression, sense=None)", "add_objective($self, expression)",
        "substitute($self, target, replacement)", "evaluate($self, solution)", "evaluate_sample($self, sample)",
        "equal_contents($self, other)", "violated_constraints($self, sample)", "satisfies($self, specs)",
        "deep_clone($self)", "variables($self)", "vtypes($self)", "get_variable($self, name)", "hash($self)",
        "get_specs($self)", "_from_capsule(capsule)", "decode($cls, data)", "deserialize($cls, data)"],
    "PyModelMetadata": ["get_item($self, key)", "set_item($self, key, value)", "del_item($self, key)",
        "to_dict($self)"],
    "PyConstraint": ["equal_contents($self, other)", "_to_capsule($self)", "_from_capsule(capsule)"],
    "PyModelSpecs": ["satisfies($self, other)"],
    "PyConstraintCollection": ["add_constraint($self, constr, name)", "add_constraints($self, constraints, name)",
        "remove($self, key)", "encode($self, compress=True, level=3)", "serialize($self, compress=True, level=3)",
        "items($self)", "get($self, key)", "ctypes($self)", "equal_contents($self, other)", "_to_capsule($self)",
        "_from_capsule(capsule)", "decode($cls, data, env)", "deserialize($cls, data, env)"],
    "PySolution": ["best($self)", "cvar($self, alpha, value_toggle)",
        "temperature_weighted($self, beta, value_toggle)", "expectation_value($self, value_toggle)",
        "feasibility_ratio($self)", "highest_constraint_violation($self)", "aggregate($self)", "filter($self, f)",
        "filter_feasible($self)", "add_var($self, var, data, vtype)", "add_vars($self, vars, data, vtypes)",
        "remove_var($self, var)", "remove_vars($self, vars)",
        "print($self, layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)",
        "encode($self, compress=True, level=3)", "serialize($self, compress=True, level=3)", "_to_capsule($self)",
        "_from_capsule(capsule)", "from_dict(data, env, model, timing, counts, sense, energy, tol)",
        "from_dicts(data, env, model, timing, counts, sense, energies, tol)",
        "from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)",
        "from_counts(data, env, model, timing, sense, bit_order, energies, var_order)",
        "from_random(n_samples, seed, env, model, sense)", "from_many(solutions, model)", "decode($cls, data)",
        "deserialize($cls, data)"],
    "PyTimer": ["stop($self)", "start()"],
    "PyLpTranslator": ["to_vx(file)", "from_vx(model, filepath=None)"],
    "PyMpsTranslator": ["to_vx(file)", "from_vx(model, filepath=None)"],
    "PyBqmTranslator": ["to_vx(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name)",
        "from_vx(model)"],
    "PyQuboTranslator": ["to_vx(qubo, offset, variable_names, name, vtype)", "from_vx(model)"],
    "PyPassManager": ["add($self, pass)", "run($self, model)", "backwards($self, solution, ir)"],
    "PyPipeline": ["clear($self)", "add($self, pass)"],
    "PyTransformationOutcome": ["nothing(model)"],
    "PyTransformationPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyAnalysisPass": ["run($self, model, cache)"],
    "PyMetaAnalysisPass": ["run($self, passes, cache)"],
    "PyChangeSensePass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyMaxBiasAnalysis": ["run($self, model, cache)"],
    "PyBinarySpinPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyToUnconstrainedBinaryPipeline": ["create(penalty_factor)"],
    "PyToBinaryMinimizationPipeline": ["create()"],
    "PyIntegerToBinaryPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyCheckModelSpecsAnalysis": ["run($self, model, cache)"],
    "PyEqualityConstraintsToQuadraticPenaltyPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyGeToLeConstraintsPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyLeToEqConstraintsPass": ["run($self, model, cache)", "backwards($self, solution, cache)"],
    "PyMinValueForConstraintsAnalysis": ["run($self, model, cache)"],
    "PySpecsAnalysis": ["run($self, model, cache)"],
    "PyTiming": ["add_qpu($self, value)"],
    "PySampleView": ["to_dict($self)"],
    "PySamplesIterator": ["tolist($self)"],
}


# The methods whose docstrings carry prose after their signature, and the properties whose
# docstrings are prose; every other method has no `__doc__` beyond its signature (None), every
# other property an empty one.
PROSE = {
    ("PyEnvironment", "encode"):
        "Serialize the environment into a compact binary format.\n\nThis is the preferred method for persisting "
        "an environment's state.\n\nParameters\n----------\ncompress : bool, optional\n    Whether to compress the "
        "binary output. Default is `True`.\nlevel : int, optional\n    Compression level (e.g., from 0 to 9). "
        "Default is `3`.\n\nReturns\n-------\nbytes\n    Encoded binary representation of the environment.\n\n"
        "Raises\n------\nIOError\n    If serialization fails.",
    ("PyEnvironment", "serialize"): "Alias for `encode()`.\n\nSee `encode()` for full usage details.",
    ("PyEnvironment", "deserialize"): "Alias for `decode()`.\n\nSee `decode()` for full usage details.",
    ("PyModel", "encode"):
        "Serialize the model into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional\n"
        "    Whether to compress the binary output. Default is True.\nlevel : int, optional\n    Compression level "
        "(0–9). Default is 3.\n\nReturns\n-------\nbytes\n    Encoded model representation.\n\nRaises\n------\n"
        "IOError\n    If serialization fails.",
    ("PyModel", "serialize"): "Alias for `encode()`.\n\nSee `encode()` for full documentation.",
    ("PyModel", "decode"):
        "Reconstruct a model from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary blob returned "
        "by `encode()`.\n\nReturns\n-------\nModel\n    Deserialized model object.\n\nRaises\n------\nDecodeError\n"
        "    If decoding fails due to corruption or incompatibility.",
    ("PyModel", "deserialize"): "Alias for `decode()`.\n\nSee `decode()` for full documentation.",
    ("PyTiming", "total"):
        "The difference of the end and start time.\n\nRaises\n------\nRuntimeError\n    If total cannot be computed "
        "due to an inconsistent start or end time.",
    ("PyTiming", "total_seconds"):
        "The total time in seconds an algorithm needed to run. Computed as the\ndifference of end and start time.\n\n"
        "Raises\n------\nRuntimeError\n    If total_seconds cannot be computed due to an inconsistent start or end "
        "time.",
    ("PyTiming", "qpu"): "The qpu usage time of the algorithm this timing object was created for.",
    ("PyTiming", "add_qpu"):
        "Add qpu usage time to the qpu usage time already present. If the current value\nis None, this method acts "
        "like a setter.\n\nParameters\n----------\nvalue : float\n    The value to add to the already present qpu "
        "value.\n\nRaises\n------\nValueError\n    If `value` is negative.",
    ("PyExpression", "encode"):
        "Serialize the expression into a compact binary format.\n\nParameters\n----------\ncompress : bool, optional"
        "\n    Whether to compress the data. Default is True.\nlevel : int, optional\n    Compression level (0–9). "
        "Default is 3.\n\nReturns\n-------\nbytes\n    Encoded representation of the expression.\n\nRaises\n------\n"
        "IOError\n    If serialization fails.",
    ("PyExpression", "serialize"): "Alias for `encode()`.\n\nSee `encode()` for full documentation.",
    ("PyExpression", "decode"):
        "Reconstruct an expression from encoded bytes.\n\nParameters\n----------\ndata : bytes\n    Binary blob "
        "returned by `encode()`.\n\nReturns\n-------\nExpression\n    Deserialized expression object.\n\nRaises\n"
        "------\nDecodeError\n    If decoding fails due to corruption or incompatibility.",
    ("PyExpression", "deserialize"): "Alias for `decode()`.\n\nSee `decode()` for full documentation.",
    ("PySolution", "serialize"): "Alias for `encode()`.\n\nSee `encode()` for full documentation.",
    ("PySolution", "deserialize"): "Alias for `decode()`.\n\nSee `decode()` for full documentation.",
    ("PyTimer", "start"): "Create a timer that starts counting immediately.\n\nReturns\n-------\nTimer\n    The timer.",
    ("PyTimer", "stop"):
        "Stop the timer, and get the resulting `Timing` object.\n\nReturns\n-------\nTiming\n    The timing object "
        "that holds the start and end time.",
    ("PyConstraintCollection", "add_constraint"):
        "Add a constraint to the collection.\n\nParameters\n----------\nconstraint : Constraint\n    The constraint "
        "to be added.\nname : str, optional\n    The name of the constraint to be added.",
    ("PyConstraintCollection", "encode"):
        "Serialize the constraint collection to a binary blob.\n\nParameters\n----------\ncompress : bool, optional\n"
        "    Whether to compress the result. Default is True.\nlevel : int, optional\n    Compression level (0–3). "
        "Default is 3.\n\nReturns\n-------\nbytes\n    Encoded representation of the constraints.\n\nRaises\n------\n"
        "IOError\n    If serialization fails.",
    ("PyConstraintCollection", "serialize"): "Alias for `encode()`.\n\nSee `encode()` for details.",
    ("PyConstraintCollection", "deserialize"): "Alias for `decode()`.\n\nSee `decode()` for usage.",
}

# Left to the implementer: prose of its own, in the layout of the other decoders.
FREE_PROSE = {("PyEnvironment", "decode"), ("PyConstraintCollection", "decode")}

SLOT_METHODS = {
    # slot: (dunders it requires, dunders it may add)
    "tp_repr": ({"__repr__"}, set()), "tp_str": ({"__str__"}, set()), "nb_int": ({"__int__"}, set()),
    "tp_richcompare": ({"__eq__", "__ne__"}, {"__lt__", "__le__", "__gt__", "__ge__"}),
    "tp_new": ({"__new__"}, set()), "tp_hash": ({"__hash__"}, set()),
    "nb_add": ({"__add__"}, {"__radd__"}), "nb_subtract": ({"__sub__"}, {"__rsub__"}),
    "nb_multiply": ({"__mul__"}, {"__rmul__"}), "nb_power": ({"__pow__"}, {"__rpow__"}),
    "nb_inplace_add": ({"__iadd__"}, set()), "nb_inplace_subtract": ({"__isub__"}, set()),
    "nb_inplace_multiply": ({"__imul__"}, set()), "nb_inplace_power": ({"__ipow__"}, set()),
    "nb_negative": ({"__neg__"}, set()), "nb_invert": ({"__invert__"}, set()),
    "mp_subscript": ({"__getitem__"}, set()), "mp_ass_subscript": ({"__setitem__"}, {"__delitem__"}),
    "mp_length": ({"__len__"}, set()), "sq_contains": ({"__contains__"}, set()),
    "tp_iter": ({"__iter__"}, set()), "tp_iternext": ({"__next__"}, set()),
}
# What every class's dictionary holds besides its members.
HOUSEKEEPING = {"__module__", "__doc__", "__init__"}
LESS_GREATER = {"PyVariable", "PyExpression"}


def parse_inventory(text):
    kinds = {"m": [], "s": [], "c": [], "p": [], "w": [], "a": [], "slots": []}
    for part in text.split("|"):
        kind, names = part.split(":")
        kinds[kind.strip()] = names.split()
    return kinds


def kind_of(value, cls):
    if type(value).__name__ == "classmethod_descriptor":
        return "c"
    if isinstance(value, staticmethod):
        return "s"
    if isinstance(value, property):
        return "w" if value.fset is not None else "p"
    if callable(value) and not isinstance(value, type):
        return "m"
    return "a"


@pytest.mark.parametrize("name", INVENTORY)
def test_member_inventory(name):
    cls = class_named(name)
    expected = parse_inventory(INVENTORY[name])
    members = {key: value for key, value in vars(cls).items() if key not in HOUSEKEEPING}
    if members.get("__hash__", ...) is None:
        del members["__hash__"]

    required, allowed = set(), set()
    for slot in expected["slots"]:
        needs, may = SLOT_METHODS[slot]
        required |= needs
        allowed |= needs | may
    if "tp_richcompare" in expected["slots"] and name in LESS_GREATER:
        required |= {"__le__", "__ge__"}
    slots = {key for key in members if key.startswith("__") and key.endswith("__")
             and key not in expected["m"] and key not in expected["a"]}
    assert required <= slots <= allowed

    found = {kind: set() for kind in "mscpwa"}
    for key, value in members.items():
        if key not in slots:
            found[kind_of(value, cls)].add(key)
    assert found == {kind: set(expected[kind]) for kind in "mscpwa"}

    signatures = {text.partition("(")[0]: text for text in SIGNATURES.get(name, [])}
    assert sorted(signatures) == sorted(expected["m"] + expected["s"] + expected["c"])
    for key, signature in signatures.items():
        member = getattr(cls, key)
        assert f"{key}{member.__text_signature__}" == signature
        prose = member.__doc__
        if (name, key) in FREE_PROSE:
            summary, *sections = prose.split("\n\n")
            assert summary and [section.split("\n")[0] for section in sections] == ["Parameters", "Returns", "Raises"]
        else:
            assert prose == PROSE.get((name, key)), key
    for key in expected["p"] + expected["w"]:
        assert members[key].__doc__ == PROSE.get((name, key), ""), key


# --- Every callable: its signature and its argument binding ------------------------------------
#
# Every method, static method, class method and constructor, and `quicksum`: `inspect.signature`
# lists the parameters of its text signature in order with their defaults, and a call with one
# required argument missing, one argument too many or an unknown keyword is refused, before any
# argument is converted, in the interpreter's own words. A member without parameters takes no
# arguments at all, and the interpreter refuses them itself.


def receivers():
    env = _vx.PyEnvironment()
    x = _vx.PyVariable("x", _vx.PyVtype.Binary, env=env)
    specs = _vx.PyModelSpecs(None, None, None, None, None, None)
    made = {
        "PyValueSource": _vx.PyValueSource.Raw, "PyVtype": _vx.PyVtype.Spin, "PySense": _vx.PySense.Min,
        "PyCtype": _vx.PyCtype.Equality, "PyComparator": _vx.PyComparator.Le,
        "PyTranslationTarget": _vx.PyTranslationTarget.Lp, "PyExpression": x + 1,
        "PyVariable": x, "PyEnvironment": env, "PyBounds": _vx.PyBounds(0, 1), "PyModel": small_model(),
        "PyModelMetadata": _vx.PyModelMetadata(), "PyConstraint": x <= 1, "PyModelSpecs": specs,
        "PyConstraintCollection": _vx.PyConstraintCollection(), "PySolution": small_solution(),
        "PyTimer": _vx.PyTimer.start(), "PyPassManager": _vx.PyPassManager([]), "PyPipeline": _vx.PyPipeline([]),
        "PyTransformationPass": _vx.PyTransformationPass(), "PyAnalysisPass": _vx.PyAnalysisPass(),
        "PyMetaAnalysisPass": _vx.PyMetaAnalysisPass(), "PyChangeSensePass": _vx.PyChangeSensePass(_vx.PySense.Max),
        "PyBinarySpinPass": _vx.PyBinarySpinPass(_vx.PyVtype.Spin, "s_"),
        "PyCheckModelSpecsAnalysis": _vx.PyCheckModelSpecsAnalysis(specs),
        "PyEqualityConstraintsToQuadraticPenaltyPass": _vx.PyEqualityConstraintsToQuadraticPenaltyPass(2.0),
    }
    for name in ("PyMaxBiasAnalysis", "PyIntegerToBinaryPass", "PyGeToLeConstraintsPass", "PyLeToEqConstraintsPass",
                 "PyMinValueForConstraintsAnalysis", "PySpecsAnalysis"):
        made[name] = getattr(_vx, name)()
    for name in ("PyTiming", "PySampleView", "PySamplesIterator"):
        made[name] = RETURNED_MAKERS[name]()
    return made


def parameters_of(signature):
    """(name, default or a marker for required) of each parameter of a text signature."""
    inside = signature[signature.index("(") + 1:-1]
    found = []
    for part in filter(None, inside.split(", ")):
        if part.startswith("$") or part.startswith("*"):
            continue
        name, _, default = part.partition("=")
        found.append((name, ast.literal_eval(default) if default else inspect.Parameter.empty))
    return found


def callables():
    """(label, the callable, its text signature, the name its binding errors give)."""
    made = receivers()
    found = [("quicksum", _vx.quicksum, "quicksum(iterable, start=None)", "quicksum()")]
    for name, signatures in SIGNATURES.items():
        for signature in signatures:
            member = signature.partition("(")[0]
            if "($self" in signature and name not in made:
                continue  # PyUnbounded: Python code cannot make an instance
            owner = made[name] if "($self" in signature else class_named(name)
            found.append((f"{name}.{member}", getattr(owner, member), signature, f"{member}()"))
    for name, signature, settings, _ in CLASSES:
        if signature is not None and "*args" not in signature:
            found.append((f"{name}()", getattr(_vx, name), name + signature, f"{name}.__new__()"))
    return found


CALLABLES = callables()


def test_every_member_and_constructor_is_listed():
    members = sum(len(parse_inventory(text)[kind]) for text in INVENTORY.values() for kind in "msc")
    constructors = sum(1 for row in CLASSES if row[1] is not None)
    # The three pass bases take any arguments; no PyUnbounded instance calls `_to_capsule`.
    assert len(CALLABLES) == 1 + members + constructors - 3 - 1


@pytest.mark.parametrize("label,function,signature,named", CALLABLES, ids=[row[0] for row in CALLABLES])
def test_signature_and_argument_binding(label, function, signature, named):
    parameters = parameters_of(signature)
    if any(keyword.iskeyword(name) for name, _ in parameters):
        # "add($self, pass)": a parameter named by a Python keyword is beyond what inspect parses.
        with pytest.raises(ValueError, match="invalid signature"):
            inspect.signature(function)
    else:
        assert [(p.name, p.default) for p in inspect.signature(function).parameters.values()] == parameters
    required = [name for name, default in parameters if default is inspect.Parameter.empty]
    if not parameters and not label.endswith("()"):
        # No parameters: the interpreter's own refusal, naming the qualified name.
        qualified = f"{function.__qualname__}()"
        with pytest.raises(TypeError, match=re.escape(f"{qualified} takes no arguments (1 given)") + "$"):
            function(None)
        with pytest.raises(TypeError, match=re.escape(f"{qualified} takes no keyword arguments") + "$"):
            function(unknown=None)
        return
    if required:
        plural = "" if len(required) == 1 else "s"
        missing = ", ".join(f"'{name}'" for name in required[-1:])
        with pytest.raises(TypeError) as refused:
            function(*[None] * (len(required) - 1))
        assert str(refused.value) == f"{named} missing 1 required positional argument: {missing}"
        with pytest.raises(TypeError) as refused:
            function()
        listed = [f"'{name}'" for name in required]
        listed = listed[0] if len(listed) == 1 else (
            " and ".join(listed) if len(listed) == 2 else ", ".join(listed[:-1]) + ", and " + listed[-1])
        assert str(refused.value) == f"{named} missing {len(required)} required positional argument{plural}: {listed}"
    count = len(parameters)
    given = count + 1
    with pytest.raises(TypeError) as refused:
        function(*[None] * given)
    assert str(refused.value) == (f"{named} takes {count} positional arguments but {given} "
                                  f"{'was' if given == 1 else 'were'} given")
    with pytest.raises(TypeError) as refused:
        function(*[None] * len(required), not_a_parameter=None)
    assert str(refused.value) == f"{named} got an unexpected keyword argument 'not_a_parameter'"
    if parameters:
        first = parameters[0][0]
        with pytest.raises(TypeError) as refused:
            function(*[None] * max(1, len(required)), **{first: None})
        assert str(refused.value) == f"{named} got multiple values for argument '{first}'"


def test_binding_errors_come_before_any_conversion():
    model = small_model()
    before = str(model)
    with pytest.raises(TypeError, match=r"^add_constraint\(\) takes 2 positional arguments but 3 were given$"):
        model.add_constraint("not a constraint", 5, 6)
    with pytest.raises(TypeError, match=r"^add_constraint\(\) got an unexpected keyword argument 'nam'$"):
        model.add_constraint(5, nam="c")
    with pytest.raises(TypeError, match=r"^argument 'constraint': Expected \(Py\)Constraint$"):
        model.add_constraint(5, name="c")
    # Any str is a keyword, one without a UTF-8 form included.
    with pytest.raises(TypeError) as refused:
        model.add_constraint(5, **{"\ud800": "c"})
    assert str(refused.value) == "add_constraint() got an unexpected keyword argument '\ud800'"
    assert str(model) == before


# --- Settable attributes refuse deletion -----------------------------------------------------------


def outcome():
    return _vx.PyTransformationOutcome(small_model(), _vx.PyActionType.DidNothing)


DELETIONS = [
    (small_solution, "runtime"), (small_solution, "obj_values"), (small_solution, "raw_energies"),
    (lambda: _vx.PyTimer.start().stop(), "qpu"),
    (lambda: small_model().constraints["c"], "name"),
    (outcome, "model"), (outcome, "action"), (outcome, "analysis"),
]


@pytest.mark.parametrize("make,attribute", DELETIONS, ids=[f"{m.__name__}.{a}" for m, a in DELETIONS])
def test_settable_attributes_refuse_deletion(make, attribute):
    made = make()
    before = getattr(made, attribute)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(made, attribute)
    assert type(getattr(made, attribute)) is type(before)
