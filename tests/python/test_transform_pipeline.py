"""PyPipeline: construction, name accounting, printed forms, running inside a
pass manager and containing itself."""

import pytest

from vexa_model import PyActionType, PyEnvironment, PyIfElsePass, PyInternalPanicError, PyModel, PyPassManager
from vexa_model import PyPipeline, PySense, PySolution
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
    assert len(p) == 0 and p.name == "p" and p.requires == [] and p.satisfies == set()
    p.add(x)
    assert p.requires == [] and p.satisfies == {"x"}


def test_printed_forms_and_passes():
    assert str(PyPipeline([], name="p")) == "\U0001F6E2\ufe0f p\n  "
    assert repr(PyPipeline([], name="p")) == (
        'Pipeline { passes: [], required: {}, satisfied: {}, name: "p", hide_inner: false }'
    )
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


CONTAINS_ITSELF = "^internal VexaModel error: 'pipeline contains itself'$"


def test_adding_a_pipeline_to_one_it_contains_is_refused():
    def branch_to(pipeline):
        return PyIfElsePass([], lambda cache: True, PyPipeline([], "empty"), pipeline)

    p = PyPipeline([Probe("a")], "p")
    q = PyPipeline([p], "q")
    r = PyPipeline([PyPipeline([]), q], "r")
    loops = [
        (p, p),
        (p, q),
        (p, r),
        (p, branch_to(q)),
        (p, PyPipeline([branch_to(PyPipeline([branch_to(r)]))])),
        (q, r),
    ]
    for pipeline, added in loops:
        before = repr(pipeline)
        with pytest.raises(_vx.PyVexaModelError, match=CONTAINS_ITSELF):
            pipeline.add(added)
        assert repr(pipeline) == before
    # The same pipeline twice, side by side or nested apart, is no loop.
    s = PyPipeline([p, p], "s")
    s.add(PyPipeline([p, branch_to(p)]))
    step = PyPassManager([s]).run(model()).execution_log[0]
    assert [e.pass_name for e in step.components][:2] == ["p", "p"] and len(step.components) == 3


def test_a_loop_added_out_of_sight_is_found_when_used():
    # While q is being changed, a pass's `requires` adds to p a conditional
    # pass whose branch is q: q cannot be read then, so the loop p -> q -> p
    # is only found when it is walked.
    p = PyPipeline([Probe("a")], "p")
    q = PyPipeline([p], "q")
    loop = PyIfElsePass([], lambda cache: True, q, PyPipeline([], "empty"), "loop")

    class Sneaky(Probe):
        @property
        def requires(self):
            p.add(loop)
            return []

    q.add(Sneaky("sneaky"))
    assert len(p) == 2
    with pytest.raises(_vx.PyIfElsePassError,
                       match="^error in IfElse pass: internal VexaModel error: 'pipeline contains itself'$"):
        PyPassManager([p]).run(model())
    with pytest.raises(_vx.PyVexaModelError, match=CONTAINS_ITSELF):
        str(p)
    p.clear()  # break the reference cycle


def test_a_pipeline_being_changed_cannot_be_walked():
    # A pass's `requires` is read while the pipeline it is added to is
    # borrowed for the change.
    p = PyPipeline([Rename("inner", "+i")], "p")
    manager = PyPassManager([p])
    ir = manager.run(model())
    found = PySolution([{"x": 1}], [1], None, None, None, None, None, None, None, ir.model.environment, None, None)
    raised = []

    class Walker(Probe):
        @property
        def requires(self):
            for use in (lambda: manager.backwards(found, ir), lambda: manager.run(model())):
                try:
                    use()
                except Exception as error:
                    raised.append(error)
            return []

    p.add(Walker("walker"))
    backwards, run = raised
    assert type(backwards) is _vx.PyVexaModelError
    assert str(backwards) == "internal VexaModel error: 'Already mutably borrowed'"
    assert type(backwards.__cause__) is RuntimeError and str(backwards.__cause__) == "Already mutably borrowed"
    assert type(run) is PyInternalPanicError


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
