"""PyPipeline: construction, name accounting, printed forms, running inside a
pass manager and containing itself."""

import pytest

from vexa_model import PyActionType, PyEnvironment, PyInternalPanicError, PyModel, PyPassManager, PyPipeline, PySense
from vexa_model import PyVtype, _vx
from test_transform_passes import Probe, Rename


def model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    m.objective = m.add_variable("x", PyVtype.Binary) * 2.0
    return m


def number(pipeline):
    return int(pipeline.name.rsplit("-", 1)[1])


def test_names_count_every_construction():
    first = PyPipeline([])
    PyPipeline([], name="p")
    third = PyPipeline(passes=[], name=None)
    assert number(third) == number(first) + 2
    assert PyPipeline([], "named").name == "named"
    with pytest.raises(TypeError):
        PyPipeline()
    with pytest.raises(TypeError):
        PyPipeline(None)
    with pytest.raises(TypeError, match="^argument 'passes': Can't extract `str` to `Vec`$"):
        PyPipeline("ab")
    with pytest.raises(TypeError, match="^argument 'name'"):
        PyPipeline([], 3)


def test_required_and_satisfied_names():
    x, y = Probe("x"), Probe("y", requires=["x"])
    assert PyPipeline([x, y]).requires == [] and PyPipeline([y, x]).requires == ["x"]
    assert PyPipeline([x, y]).satisfies == {"x", "y"}
    class Invalidating(Rename):
        invalidates = ["x"]

    invalidating = Invalidating("t", "")
    assert PyPipeline([x, invalidating]).satisfies == {"t"}
    inner = PyPipeline([Probe("a")], "inner")
    assert PyPipeline([inner]).satisfies == {"a", "inner"}
    p = PyPipeline([y], "p")
    p.clear()
    assert len(p) == 0 and p.name == "p" and p.requires == ["x"] and p.satisfies == {"y"}


def test_printed_forms_and_passes():
    assert str(PyPipeline([], name="p")) == "\U0001F6E2\ufe0f p\n  "
    assert repr(PyPipeline([], name="p")) == 'Pipeline { passes: [], required: {}, satisfied: {}, name: "p", hide_inner: false }'
    a, b = Rename("a", ""), Probe("b")
    p = PyPipeline([a, b], "p")
    assert str(p) == "\U0001F6E2\ufe0f p\n  \u2699\ufe0f a\n  \U0001F50E b"
    outer = PyPipeline([p], "outer")
    assert str(outer) == "\U0001F6E2\ufe0f outer\n  \U0001F6E2\ufe0f p\n    \u2699\ufe0f a\n    \U0001F50E b"
    assert p.passes[0] is a and p.passes[1] is b and outer.passes[0] is p


def test_runs_as_one_step_and_sees_later_additions():
    p = PyPipeline([Rename("inner", "+i")], "pipe")
    manager = PyPassManager([Probe("before"), p])
    p.add(Probe("added"))
    ir = manager.run(model())
    step = ir.execution_log[1]
    assert step.pass_name == "pipe" and step.kind == PyActionType.DidPipeline
    assert [e.pass_name for e in step.components] == ["inner", "added"]
    assert ir.model.name == "m+i" and ir.cache["pipe"] is None


def test_a_pipeline_inside_itself():
    p = PyPipeline([Probe("a")], "p")
    with pytest.raises(PyInternalPanicError):
        p.add(p)
    assert len(p) == 1
    q = PyPipeline([p], "q")
    p.add(q)
    with pytest.raises(_vx.PyVexaModelError, match="pipeline contains itself"):
        PyPassManager([p]).run(model())
    with pytest.raises(_vx.PyVexaModelError, match="pipeline contains itself"):
        str(p)
    p.clear()


def test_pass_classes_belong_to_their_thread():
    from test_classes import on_another_thread
    from vexa_model import PyIfElsePass

    p = PyPipeline([], "p")
    manager = PyPassManager([])
    if_else = PyIfElsePass([], lambda cache: True, p, p)
    cases = [
        (lambda: str(manager), "pass_manager::PyPassManager"),
        (lambda: len(p), "pipeline::PyPipeline"),
        (lambda: PyPipeline([if_else]), "ifelse::PyIfElsePass"),
        (lambda: PyPassManager([p]).run(model()), "pipeline::PyPipeline"),
    ]
    for action, path in cases:
        # The binding layer's panic exception, or inside a run the internal
        # panic of the guarded call.
        outcome = on_another_thread(action)
        assert isinstance(outcome, BaseException)
        assert f"vexamodel_python::transform::{path} is unsendable, but sent to another thread" in str(outcome)
