"""Passes written in Python run by PyPassManager: override checks, pass
arguments, outcomes, the cache and the errors of passes."""

import numpy as np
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
    PySolution,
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
        if self.form == "bare":
            return model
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
    # The solution is converted before the missing method is reported.
    with pytest.raises(TypeError, match="^argument 'solution': 'PyModel' object cannot be cast as 'PySolution'$"):
        PyTransformationPass().backwards(m, cache)
    solution = PySolution([{}], [1], None, None, None, None, None, None, None, m.environment, None, None)
    with pytest.raises(NotImplementedError, match="^'backwards' method is not implemented.$"):
        PyTransformationPass().backwards(solution, cache)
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
    assert [e.kind for e in ir.execution_log] == [PyActionType.DidTransform] + [PyActionType.DidAnalysis] * 3 + [
        PyActionType.DidAnalysisTransform
    ]
    assert str(manager).startswith("PassManager\n\u2699\ufe0f first\n\U0001F50E probe\n\U0001F50E py\n\U0001F9E0 list")
    assert repr(manager).startswith("PassManager { passes: [Transformation(Py(0x")


def test_meta_analysis_in_a_branch_sees_the_managers_list(model):
    from vexa_model import PyIfElsePass, PyPipeline

    class Keep(PyMetaAnalysisPass):
        name = "keep"

        def run(self, passes, cache):
            return self._run(passes, cache)

        def _run(self, passes, cache):
            return passes

    probe = Probe("r")
    if_else = PyIfElsePass([], lambda cache: True, PyPipeline([Keep()], "t"), PyPipeline([], "o"), "cond")
    seen = PyPassManager([probe, if_else]).run(model).cache["keep"]
    assert len(seen) == 2 and seen[0] is probe
    # A conditional pass reaches Python as a new object around a copy.
    assert type(seen[1]) is PyIfElsePass and seen[1] is not if_else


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
    ir = PyPassManager([nothing, Probe("idle")]).run(model)
    assert ir.model.name == "m+" and ir.cache["r"] is None
    # An analysis without a result did nothing either.
    assert [e.kind for e in ir.execution_log] == [PyActionType.DidNothing] * 2


def test_broken_action_contract_is_an_internal_panic(model):
    with pytest.raises(PyInternalPanicError, match="unexpected action type from TransformationPass!"):
        PyPassManager([Rename("r", "+", action=PyActionType.DidAnalysis)]).run(model)


def test_errors_of_passes_carry_their_cause(model):
    with pytest.raises(_vx.PyAnalysisPassError,
                       match="^error in Analysis pass 'degree': ValueError: bad input$") as info:
        PyPassManager([Probe("degree", error=ValueError("bad input"))]).run(model)
    assert isinstance(info.value.__cause__, ValueError)
    with pytest.raises(
        PyCompilationError,
        match="^compilation error: Dependency issue: Pass 'b' requires 'a', which is not satisfied.$",
    ):
        PyPassManager([Probe("b", requires=["a"]), Probe("a")]).run(model)


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class Mapper(Rename):
    """A transformation whose backward step is `back`."""

    def __init__(self, back):
        super().__init__("t", "")
        self.back = back

    def _backwards(self, solution, cache):
        return self.back(solution)


class Meta(ListPasses):
    name = "meta"

    def _run(self, passes, cache):
        raise KeyError("k")


class NoHook(PyAnalysisPass):
    name = "no-hook"

    def run(self, model, cache):
        pass


def fail(error):
    raise error


@pytest.mark.parametrize(
    "pass_object, error_class, message, cause",
    [
        (Rename("t", "", form="bare"), _vx.PyTransformationPassError,
         "error in Transformation pass 't': TypeError: failed to extract enum", TypeError),
        (Probe("a", error=Unprintable()), _vx.PyAnalysisPassError,
         "error in Analysis pass 'a': Unprintable: <exception str() failed>", Unprintable),
        (Meta(), _vx.PyMetaAnalysisPassError, "error in MetaAnalysis pass 'meta': KeyError: 'k'", KeyError),
        (NoHook(), _vx.PyAnalysisPassError,
         "error in Analysis pass 'no-hook': AttributeError: 'NoHook' object has no attribute '_run'", AttributeError),
        (Mapper(lambda s: fail(ValueError("back"))), _vx.PyTransformationPassError,
         "error in Transformation pass 't': ValueError: back", ValueError),
        (Mapper(lambda s: None), _vx.PyTransformationPassError,
         "error in Transformation pass 't': TypeError: 'NoneType' object cannot be cast as 'PySolution'", TypeError),
    ],
)
def test_errors_raised_inside_python_passes(model, pass_object, error_class, message, cause):
    # Run, then map a solution back: the first step that fails raises.
    manager = PyPassManager([pass_object])
    with pytest.raises(error_class) as info:
        ir = manager.run(model)
        found = PySolution([{"x": 1}], [1], None, None, None, None, None, None, None, ir.model.environment, None, None)
        manager.backwards(found, ir)
    assert str(info.value).startswith(message)
    assert type(info.value.__cause__) is cause


@pytest.mark.parametrize(
    "members, fault",
    [
        ({"name": 7}, "no 'name' method"),
        ({"name": property(lambda self: fail(ValueError("none")))}, "no 'name' method"),
        ({"requires": "a"}, "no 'requires' method"),
        ({"requires": {"a"}}, "no 'requires' method"),
        ({"requires": ["a", 1]}, "no 'requires' method"),
        ({"invalidates": "a"}, "no 'invalidates' method"),
    ],
)
def test_unreadable_pass_attributes_are_faults(model, members, fault):
    broken = type("Broken", (Rename,), members)("b", "")
    with pytest.raises(PyInternalPanicError, match=f"^internal panic: {fault}: "):
        PyPassManager([broken]).run(model)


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


class ToMinimisation(PyTransformationPass):
    name = "to-min"

    def run(self, model, cache):
        return self._run(model, cache)

    def backwards(self, solution, cache):
        return self._backwards(solution, cache)

    def _run(self, model, cache):
        if model.sense == PySense.Min:
            return PyTransformationOutcome.nothing(model)
        model.objective = model.objective * -1.0
        model.sense = PySense.Min
        return (model, PyActionType.DidTransform)

    def _backwards(self, solution, cache):
        return solution


class RenameVariables(PyTransformationPass):
    """Replaces every variable x by a new variable r_x; backwards renames the columns again."""

    name = "rename"

    def run(self, model, cache):
        return self._run(model, cache)

    def backwards(self, solution, cache):
        return self._backwards(solution, cache)

    def _run(self, model, cache):
        renamed = {}
        for variable in model.variables():
            old = variable.name
            model.substitute(variable, model.add_variable("r_" + old, PyVtype.Binary))
            renamed["r_" + old] = old
        return (model, PyActionType.DidTransform, renamed)

    def _backwards(self, solution, cache):
        renamed = cache["rename"]
        samples = [{renamed.get(k, k): v for k, v in sample.to_dict().items()} for sample in solution.samples]
        vtypes = [PyVtype.Binary] * len(solution.variable_names)
        return PySolution(samples, list(solution.counts), None, solution.obj_values, None, None, None, None,
                          solution.sense, None, vtypes, None)


def brute_force(model):
    """The best assignment of a model's binary variables, by enumeration."""
    names = [v.name for v in model.variables()]
    sign = 1.0 if model.sense == PySense.Min else -1.0
    best = None
    for bits in range(2 ** len(names)):
        values = {n: (bits >> i) & 1 for i, n in enumerate(names)}
        energy = sign * model.objective.evaluate_sample(values)
        if best is None or energy < best[0]:
            best = (energy, values)
    return best[1]


def test_end_to_end_rename_and_rescale_then_map_back():
    m = PyModel("m", PySense.Max, PyEnvironment())
    a, b, c = (m.add_variable(n, PyVtype.Binary) for n in "abc")
    m.objective = 3 * a - 2 * b + 4 * a * b - c + 2 * b * c
    manager = PyPassManager([ToMinimisation(), RenameVariables()])
    ir = manager.run(m)
    assert ir.model.sense == PySense.Min and m.sense == PySense.Max
    assert sorted(v.name for v in ir.model.variables()) == ["r_a", "r_b", "r_c"]
    assert [e.kind for e in ir.execution_log] == [PyActionType.DidTransform, PyActionType.DidAnalysisTransform]
    assert [e.pass_name for e in ir.execution_log] == ["to-min", "rename"]
    assert ir.execution_log[0].components is None

    best = brute_force(ir.model)
    objective = ir.model.objective.evaluate_sample(best)
    found = PySolution([best], [1], None, [objective], None, None, None, None, PySense.Min, ir.model.environment,
                       None, None)
    mapped = manager.backwards(found, ir)
    assert mapped is not found and found.variable_names == ["r_a", "r_b", "r_c"]
    assert sorted(mapped.variable_names) == ["a", "b", "c"]
    assert {n: mapped.samples[0][n] for n in "abc"} == brute_force(m)
    # The transformed objective value survives as the raw energy; the
    # objective value is the input model's.
    assert list(mapped.raw_energies) == [objective] and list(mapped.obj_values) == [-objective]


def test_a_solution_kept_by_backwards_is_an_error(model):
    kept = []

    class Keeper(RenameVariables):
        name = "keeper"

        def _backwards(self, solution, cache):
            kept.append(solution)
            return solution

    manager = PyPassManager([Keeper()])
    ir = manager.run(model)
    found = PySolution([{"r_x": 1}], [1], None, None, None, None, None, None, None, ir.model.environment, None, None)
    with pytest.raises(
        _vx.PyTransformationPassError,
        match="^error in Transformation pass 'keeper': Solution reference leaked out of backwards scope.$",
    ):
        manager.backwards(found, ir)


def test_backwards_holds_the_callers_solution_only_while_copying(model):
    def touch(solution):
        found.obj_values = np.array([7.0])  # the caller's object, free while passes run
        return solution

    manager = PyPassManager([Mapper(touch)])
    ir = manager.run(model)
    found = PySolution([{"x": 1}], [1], None, [1.0], None, None, None, None, None, ir.model.environment, None, None)
    mapped = manager.backwards(found, ir)
    assert list(found.obj_values) == [7.0]
    assert list(mapped.raw_energies) == [1.0] and list(mapped.obj_values) == [2.0]
