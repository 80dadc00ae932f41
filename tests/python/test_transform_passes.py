"""Passes written in Python run by PyPassManager: override checks, pass
arguments, outcomes, the cache and the errors of passes."""

import pytest

from vexa_model import (
    PyActionType,
    PyAnalysisCache,
    PyAnalysisPass,
    PyCompilationError,
    PyEnvironment,
    PyInternalPanicError,
    PyMetaAnalysisPass,
    PyModel,
    PyPassManager,
    PySense,
    PyTransformationOutcome,
    PyTransformationPass,
    PyVtype,
)
from vexa_model import _vx


class Rename(PyTransformationPass):
    """Appends a suffix to the model's name; returns one of the outcome forms."""

    def __init__(self, name, suffix, form="outcome", action=PyActionType.DidTransform, requires=()):
        self._name, self.suffix, self.form, self.action, self._requires = name, suffix, form, action, list(requires)

    name = property(lambda self: self._name)
    requires = property(lambda self: self._requires)

    def run(self, model, cache):
        return self._run(model, cache)

    def backwards(self, solution, cache):
        return solution

    def _run(self, model, cache):
        model.name = model.name + self.suffix
        if self.form == "tuple2":
            return (model, self.action)
        if self.form == "tuple3":
            return (model, self.action, {"seen": model.name})
        if self.form == "list":
            return [model, self.action]
        return PyTransformationOutcome(model, self.action)


class Probe(PyAnalysisPass):
    def __init__(self, name, result=None, error=None, requires=()):
        self._name, self.result, self.error, self._requires = name, result, error, list(requires)
        self.calls = []

    name = property(lambda self: self._name)
    requires = property(lambda self: self._requires)

    def run(self, model, cache):
        return self._run(model, cache)

    def _run(self, model, cache):
        self.calls.append((model.name, cache))
        if self.error:
            raise self.error
        return self.result


class ListPasses(PyMetaAnalysisPass):
    name = "list"

    def run(self, passes, cache):
        return self._run(passes, cache)

    def _run(self, passes, cache):
        return [p.name for p in passes]


@pytest.fixture
def model():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x = m.add_variable("x", PyVtype.Binary)
    m.objective = x * 2.0
    return m


def test_override_checks():
    class Named(PyTransformationPass):
        name = "n"

    class NamedRun(Named):
        def run(self, model, cache):
            pass

    class AnalysisWithoutName(PyAnalysisPass):
        def run(self, model, cache):
            pass

    class MetaWithoutRun(PyMetaAnalysisPass):
        name = "m"

    cases = [
        (PyTransformationPass(), "PyTransformationPass is not a valid TransformationPass: must override 'name'"),
        (Named(), "Named is not a valid TransformationPass: must override 'run'"),
        (NamedRun(), "NamedRun is not a valid TransformationPass: must override 'backwards'"),
        (AnalysisWithoutName(), "AnalysisWithoutName is not a valid AnalysisPass: must override 'name'"),
        (MetaWithoutRun(), "MetaWithoutRun is not a valid AnalysisPass: must override 'run'"),
    ]
    for pass_object, message in cases:
        with pytest.raises(RuntimeError, match=f"^{message}$"):
            PyPassManager([pass_object])
        manager = PyPassManager(None)
        with pytest.raises(RuntimeError, match=f"^{message}$"):
            manager.add(pass_object)
        assert str(manager) == "PassManager\n"


def test_base_class_defaults():
    base = PyAnalysisPass(1, 2, key="x")
    with pytest.raises(NotImplementedError, match="^'name' property is not implemented.$"):
        base.name
    assert base.requires == [] and base.requires is not base.requires
    assert PyTransformationPass().invalidates == []
    cache = PyAnalysisCache()
    m = PyModel("m", PySense.Min, None)
    with pytest.raises(NotImplementedError, match="^'run' method is not implemented.$"):
        base.run(m, cache)
    with pytest.raises(TypeError, match="^argument 'model'"):
        base.run("m", cache)
    with pytest.raises(NotImplementedError, match="^'backwards' method is not implemented.$"):
        PyTransformationPass().backwards(None, cache)
    with pytest.raises(NotImplementedError, match="^'run' method is not implemented.$"):
        PyMetaAnalysisPass().run([], cache)


def test_pass_arguments():
    with pytest.raises(TypeError):
        PyPassManager()
    with pytest.raises(TypeError, match="^argument 'passes': Can't extract `str` to `Vec`$"):
        PyPassManager("ab")
    with pytest.raises(TypeError) as info:
        PyPassManager([3])
    message = str(info.value)
    assert message.startswith(
        "argument 'passes': failed to extract enum PyPass "
        "('Transformation | Analysis | MetaAnalysis | IfElse | Pipeline')\n"
        "- variant Transformation (Transformation): TypeError: failed to extract field PyPass::Transformation.0, "
        "caused by TypeError: 'int' object cannot be cast as 'PyTransformationPass'"
    )
    assert "cannot be cast as 'PyPipeline'" in message
    with pytest.raises(TypeError, match="^argument 'pass'"):
        PyPassManager(None).add(object())


def test_run_logs_results_and_keeps_the_input(model):
    probe = Probe("probe", result=[ "a", "b"])
    marker = object()
    manager = PyPassManager([Rename("first", "+1"), probe, Probe("py", result=marker), ListPasses()])
    manager.add(Rename("second", "+2", form="tuple3"))
    ir = manager.run(model)
    assert model.name == "m"
    assert ir.model.name == "m+1+2"
    assert ir.model is not ir.model
    assert probe.calls[0][0] == "m+1"
    assert isinstance(probe.calls[0][1], PyAnalysisCache)
    cache = ir.cache
    assert cache["probe"] == ["a", "b"]
    assert cache["py"] is marker and ir.cache["py"] is marker
    assert cache["list"] == ["first", "probe", "py", "list", "second"]
    assert cache["second"] == {"seen": "m+1+2"}
    assert cache["first"] is None
    assert str(manager).startswith("PassManager\n\u2699\ufe0f first\n\U0001F50E probe\n\U0001F50E py\n\U0001F9E0 list")
    assert repr(manager).startswith("PassManager { passes: [Transformation(Py(0x")


def test_outcome_forms(model):
    for form in ("outcome", "tuple2", "tuple3"):
        assert PyPassManager([Rename("r", "+", form=form)]).run(model).model.name == "m+"
    with pytest.raises(_vx.PyTransformationPassError) as info:
        PyPassManager([Rename("r", "+", form="list")]).run(model)
    assert str(info.value).startswith(
        "error in Transformation pass 'r': TypeError: failed to extract enum PyTransformationOutcome "
        "('Structured | Tuple2 | Tuple3')"
    )
    assert isinstance(info.value.__cause__, TypeError)
    # DidNothing: the returned model still continues.
    nothing = Rename("r", "+", action=PyActionType.DidNothing, form="tuple3")
    ir = PyPassManager([nothing]).run(model)
    assert ir.model.name == "m+" and ir.cache["r"] is None


def test_broken_action_contract_is_an_internal_panic(model):
    with pytest.raises(PyInternalPanicError, match="unexpected action type from TransformationPass!"):
        PyPassManager([Rename("r", "+", action=PyActionType.DidAnalysis)]).run(model)


def test_errors_of_passes_carry_their_cause(model):
    with pytest.raises(_vx.PyAnalysisPassError, match="^error in Analysis pass 'degree': ValueError: bad input$") as info:
        PyPassManager([Probe("degree", error=ValueError("bad input"))]).run(model)
    assert isinstance(info.value.__cause__, ValueError)
    with pytest.raises(
        PyCompilationError,
        match="^compilation error: Dependency issue: Pass 'b' requires 'a', which is not satisfied.$",
    ):
        PyPassManager([Probe("b", requires=["a"]), Probe("a")]).run(model)


def test_outcome_class(model):
    outcome = PyTransformationOutcome.nothing(model)
    assert outcome.action == PyActionType.DidNothing and outcome.analysis is None
    assert outcome.model is not outcome.model and outcome.model.name == "m"
    outcome.analysis = 3
    assert outcome.analysis == 3
    outcome.analysis = None
    assert outcome.analysis is None
    with pytest.raises(TypeError, match="^argument 'action'"):
        PyTransformationOutcome(model, 0)
    with pytest.raises(TypeError, match="^argument 'model'"):
        PyTransformationOutcome.nothing(object())
