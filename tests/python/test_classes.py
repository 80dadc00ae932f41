"""Conventions every class shares: construction in __new__, subclasses,
classes that refuse instantiation, full type names, class methods."""

import gc
import re
import sys
import threading
import weakref

import pytest

from vexa_model import (
    PyBounds,
    PyComparator,
    PyConstant,
    PyCtype,
    PyEnvironment,
    PyExpression,
    PyExpressionIterator,
    PyHigherOrder,
    PyLinear,
    PyQuadratic,
    PySense,
    PyTranslationTarget,
    PyUnbounded,
    PyValueSource,
    PyVariable,
    PyVexaModelError,
    PyVtype,
)


WITHOUT_CONSTRUCTOR = [PyValueSource, PyVtype, PySense, PyCtype, PyComparator, PyTranslationTarget,
                       PyExpressionIterator, PyConstant, PyLinear, PyQuadratic, PyHigherOrder]


@pytest.mark.parametrize("cls", WITHOUT_CONSTRUCTOR, ids=lambda c: c.__name__)
def test_classes_without_a_constructor_refuse_both_ways_in(cls):
    with pytest.raises(TypeError, match=f"builtins.{cls.__name__}"):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)
    assert cls.__doc__ is None


def test_new_runs_the_constructor():
    env = PyEnvironment.__new__(PyEnvironment)
    assert env.num_variables == 0 and env.id >= 0
    x = PyVariable.__new__(PyVariable, "x", PyVtype.Real, env=env)
    assert x.name == "x" and x.environment == env
    bounds = PyBounds.__new__(PyBounds, 0, 1)
    assert (bounds.lower, bounds.upper) == (0.0, 1.0)
    assert str(PyExpression.__new__(PyExpression, env)) == "0"
    missing = r"^PyVariable\.__new__\(\) missing 2 required positional arguments: 'name' and 'vtype'$"
    with pytest.raises(TypeError, match=missing):
        PyVariable.__new__(PyVariable)
    with pytest.raises(TypeError, match=r"^PyVariable\.__new__\(\): not enough arguments$"):
        PyVariable.__new__()


def test_calls_with_unpacked_arguments_reach_the_constructor():
    env = PyEnvironment()
    arguments = ("x", PyVtype.Real, PyBounds(0, 2))
    made = PyVariable(*arguments, **{"env": env})
    again = PyVariable(*("y", PyVtype.Real, None, env))
    assert (made.name, made.bounds.upper, again.name) == ("x", 2.0, "y")
    assert list(map(PyExpression, [env, env]))[1].environment == env


@pytest.mark.parametrize("cls", [PyEnvironment, PyExpression, PyBounds])
def test_new_refuses_a_type_outside_the_class(cls):
    with pytest.raises(TypeError, match="is not a subtype of"):
        cls.__new__(int)
    with pytest.raises(TypeError):
        cls.__new__(5)


def test_expression_subclass_with_its_own_init():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Real, env=env)

    class Tagged(PyExpression):
        def __init__(self, env):
            self.tag = 1

    t = Tagged(env)
    assert type(t) is Tagged and t.tag == 1
    assert str(t + x) == "x"
    t += 2
    assert t.get_offset() == 2.0


def test_expression_subclass_extending_new():
    env = PyEnvironment()

    class Tagged(PyExpression):
        def __new__(cls, env, tag):
            made = super().__new__(cls, env)
            made.tag = tag
            return made

    t = Tagged(env, "a")
    assert type(t) is Tagged and t.tag == "a"
    assert t.environment == env and t.is_constant()


def test_an_init_given_to_the_class_later_runs_after_the_constructor():
    calls = []
    PyVariable.__init__ = lambda self, *args, **kwargs: calls.append((self.name, args[1:], sorted(kwargs)))
    try:
        env = PyEnvironment()
        made = PyVariable("x", PyVtype.Real, env=env)
        assert calls == [("x", (PyVtype.Real,), ["env"])] and made.environment == env
    finally:
        del PyVariable.__init__
    PyVariable("y", PyVtype.Real, env=env)
    assert len(calls) == 1


def test_unbounded_subclasses_inherit_the_refusing_constructor():
    class Own(PyUnbounded):
        def __init__(self):
            pass

    class Extended(PyUnbounded):
        def __new__(cls, tag):
            return super().__new__(cls)

    for make in (Own, lambda: Extended(1), PyUnbounded):
        with pytest.raises(PyVexaModelError, match="Unbounded cannot be instantiated directly"):
            make()


@pytest.mark.parametrize("cls", [PyConstant, PyLinear, PyQuadratic, PyHigherOrder], ids=lambda c: c.__name__)
def test_term_subclasses_refuse_instantiation_too(cls):
    class Own(cls):
        def __init__(self):
            pass

    class Extended(cls):
        def __new__(cls, tag):
            return super().__new__(cls)

    for make in (Own, lambda: Extended(1)):
        with pytest.raises(TypeError):
            make()


def test_type_names_are_full_names():
    env = PyEnvironment()
    assert re.fullmatch(r"<builtins\.PyEnvironment object at 0x[0-9a-f]+>", object.__repr__(env))
    assert PyEnvironment.__name__ == PyEnvironment.__qualname__ == "PyEnvironment"
    assert PyEnvironment.__module__ == "builtins"


def test_class_methods_are_class_methods():
    assert type(vars(PyEnvironment)["_from_ctx"]).__name__ == "classmethod_descriptor"
    assert PyEnvironment._from_ctx.__self__ is PyEnvironment
    env = PyEnvironment()
    with env:
        assert PyEnvironment._from_ctx() == env


# --- Conventions shared by the classes ----------------------------------------------------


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


# --- Thread-bound classes ------------------------------------------------------------


def on_another_thread(function):
    outcome = []

    def run():
        try:
            outcome.append(function())
        except BaseException as error:  # the panic exception included
            outcome.append(error)

    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    return outcome[0]


def test_a_thread_bound_instance_refuses_other_threads(testing):
    payload = object()
    probe = testing.ThreadBoundProbe(payload)
    refused = on_another_thread(probe.get)
    assert isinstance(refused, BaseException) and not isinstance(refused, Exception)
    assert str(refused).startswith(
        "assertion `left == right` failed: vexamodel_python::testing::ThreadBoundProbe is unsendable, "
        "but sent to another thread\n  left: "
    )
    # The refusal took no borrow: the owner still uses the object.
    assert probe.get() is payload


def test_a_thread_bound_instance_belongs_to_the_thread_that_made_it(testing, monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: reports.append(report))
    probe = on_another_thread(lambda: testing.ThreadBoundProbe(object()))
    with pytest.raises(BaseException, match="ThreadBoundProbe is unsendable, but sent to another thread"):
        probe.get()
    del probe
    assert [str(r.exc_value) for r in reports] == [
        "vexamodel_python::testing::ThreadBoundProbe is unsendable, but is being dropped on another thread"
    ]


def test_release_on_a_foreign_thread_is_reported_and_leaks(testing, monkeypatch):
    # Probes of earlier tests that wait in reference cycles must not be
    # collected on the other thread while the hook counts reports.
    gc.collect()
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: reports.append(report))
    payload = object()
    before = sys.getrefcount(payload)
    probe = testing.ThreadBoundProbe(payload)
    holder = [probe]
    del probe
    on_another_thread(holder.clear)
    assert [(type(r.exc_value), str(r.exc_value)) for r in reports] == [
        (RuntimeError,
         "vexamodel_python::testing::ThreadBoundProbe is unsendable, but is being dropped on another thread")
    ]
    assert sys.getrefcount(payload) == before + 1

    reports.clear()
    probe = testing.ThreadBoundProbe(payload)
    del probe
    assert reports == [] and sys.getrefcount(payload) == before + 1
