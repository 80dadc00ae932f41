import math

import numpy as np
import pytest

from vexa_model import PyModel, PySense, PySolution, PyValueSource, PyVariable, PyVtype
from vexa_model import _vx

B, IB, I, R, S = PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Integer, PyVtype.Real, PyVtype.Spin
RAW, OBJ = PyValueSource.Raw, PyValueSource.Obj


def solution(samples, counts=None, raw=None, obj=None, feasible=None, constraints=None, sense=None, vtypes=None):
    return PySolution(samples, counts, raw, obj, feasible, constraints, None, None, sense, None,
                      vtypes or [I] * len(samples[0]) if samples else None, None)


def scored(sense=None):
    # Values 1 .. 4 with counts 1, 2, 3, 4; samples 0 and 2 feasible.
    return solution([{"a": 0}, {"a": 1}, {"a": 2}, {"a": 3}], counts=[1, 2, 3, 4], obj=[3.0, 1.0, 2.0, 4.0],
                    raw=[-1.0, -2.0, -3.0, -4.0], feasible=[True, False, True, False],
                    constraints=[{"c": True, "d": False}, {"c": False, "d": False}, {"c": True, "d": True},
                                 {"c": False, "d": True}], sense=sense)


def test_statistics_values(nothing_active):
    s = scored()
    assert s.cvar(1.0, OBJ) == 2.5
    assert s.cvar(0.5, OBJ) == 1.5
    assert s.cvar(0.6, RAW) == -3.0
    assert s.expectation_value(OBJ) == (3 + 2 + 6 + 16) / 10
    assert s.temperature_weighted(0.0, OBJ) == s.expectation_value(OBJ)
    assert s.temperature_weighted(-0.0, RAW) == s.expectation_value(RAW)
    weights = [c * math.exp(-0.5 * v) for c, v in zip([1, 2, 3, 4], [3.0, 1.0, 2.0, 4.0])]
    expected = sum(w * v for w, v in zip(weights, [3.0, 1.0, 2.0, 4.0])) / sum(weights)
    assert s.temperature_weighted(0.5, OBJ) == pytest.approx(expected, rel=1e-15)
    assert s.feasibility_ratio() == 0.4
    assert s.highest_constraint_violation() in ("c", "d")
    large = solution([{"a": 0}, {"a": 1}], obj=[-1000.0, -999.0])
    assert large.temperature_weighted(1.0, OBJ) == pytest.approx(-1000.0 + 1 / (1 + math.e), rel=1e-12)


def test_statistics_on_nothing_are_nan(nothing_active):
    s = scored().filter(lambda view: False)
    assert len(s) == 0
    for value in (s.cvar(1.0, OBJ), s.expectation_value(OBJ), s.temperature_weighted(1.0, RAW),
                  s.feasibility_ratio()):
        assert math.isnan(value)


@pytest.mark.parametrize("call, message", [
    (lambda s: s.cvar(0.0, OBJ), "alpha not in (0, 1], is 0"),
    (lambda s: s.cvar(1.5, OBJ), "alpha not in (0, 1], is 1.5"),
    (lambda s: s.cvar(float("nan"), OBJ), "alpha not in (0, 1], is NaN"),
    (lambda s: s.cvar(2.0, RAW), "alpha not in (0, 1], is 2"),
    (lambda s: s.cvar(0.5, RAW), "Field 'raw_energies' not evaluated."),
    (lambda s: s.temperature_weighted(float("inf"), OBJ), "beta needs to be >= 0, is inf"),
    (lambda s: s.temperature_weighted(-1.0, OBJ), "beta needs to be >= 0, is -1"),
    (lambda s: s.temperature_weighted(1.0, RAW), "Field 'raw_energies' not evaluated."),
    (lambda s: s.expectation_value(OBJ), "Field 'obj_values' not evaluated."),
    (lambda s: s.feasibility_ratio(), "feasible is not set."),
    (lambda s: s.highest_constraint_violation(), "constraints is not set."),
    (lambda s: s.filter_feasible(), "no feasible information on solution, evaluate first."),
])
def test_statistics_refusals(call, message, nothing_active):
    bare = solution([{"a": 1}])
    bare.obj_values = np.array([1.0])
    if "obj_values" in message:
        bare.obj_values = None
    with pytest.raises(_vx.PyComputationError) as info:
        call(bare)
    assert str(info.value) == "error during computation: " + message


def test_value_toggle_is_required(nothing_active):
    with pytest.raises(TypeError, match="^argument 'value_toggle': "):
        scored().cvar(0.5, None)


def test_best_results(nothing_active):
    assert [v.obj_value for v in scored().best()] == [2.0]
    assert [v.obj_value for v in scored(PySense.Max).best()] == [3.0]
    tie = solution([{"a": 0}, {"a": 1}, {"a": 2}], obj=[1.0, 1.0 + 2 ** -52, 0.5], feasible=[True, True, False])
    assert [v.sample["a"] for v in tie.best()] == [0, 1]
    assert solution([{"a": 0}], obj=[1.0], feasible=[False]).best() is None
    assert solution([{"a": 0}], obj=[1.0]).best() is None
    assert solution([{"a": 0}], obj=[float("nan")], feasible=[True]).best() == []
    s = scored()
    best = s.best()[0]
    s.add_var("b", [1, 0, 1, 0], I)
    assert str(best.sample) == "[2, 1]"


def test_aggregate_and_filters(nothing_active):
    s = solution([{"a": 1, "b": 0}, {"a": 1, "b": 1}, {"a": 2, "b": 0}], counts=[1, 2, 3],
                 feasible=[False, True, True])
    s.remove_var("b")
    merged = s.aggregate()
    assert list(merged.counts) == [3, 3] and list(s.counts) == [1, 2, 3]
    assert list(s.filter_feasible().counts) == [2, 3]
    kept = s.filter(lambda view: view.sample["a"] == 1)
    assert list(kept.counts) == [1, 2]
    everything = s.filter(lambda view: True)
    assert everything == s
    everything.add_var("b", [0, 0, 0], B)
    assert s.variable_names == ["a"]
    assert list(s.filter(lambda view: np.bool_(view.counts > 1)).counts) == [2, 3]
    calls = []
    assert len(solution([]).filter(lambda view: calls.append(view) or True)) == 0 and calls == []


def test_filter_failures(nothing_active):
    s = scored()
    with pytest.raises(TypeError) as info:
        s.filter(3)
    assert str(info.value) == "The parameter 'f' must be a callable"
    with pytest.raises(_vx.PyComputationError) as info:
        s.filter(lambda view: 1)
    assert str(info.value) == "error during computation: TypeError: 'int' object cannot be cast as 'bool'"
    assert isinstance(info.value.__cause__, TypeError)

    def fails(view):
        raise KeyError("nope")
    with pytest.raises(_vx.PyComputationError) as info:
        s.filter(fails)
    assert str(info.value) == "error during computation: KeyError: 'nope'"
    assert isinstance(info.value.__cause__, KeyError)

    def writes(view):
        s.add_var("b", [0, 0, 0, 0], None)
        return True
    with pytest.raises(_vx.PyComputationError) as info:
        s.filter(writes)
    assert str(info.value) == "error during computation: RuntimeError: Already borrowed"
    assert s.filter(lambda view: s.feasibility_ratio() > 0) == s


def test_add_and_remove_columns(env, nothing_active):
    s = solution([{"a": 0}, {"a": 1}])
    s.add_var("b", [0.0, 1.0000001], None)
    spin = PyVariable("t", S, env=env)
    s.add_var(spin, [1, -1], R)
    assert s.variable_names == ["a", "b", "t"] and s.samples.tolist() == [[0, 0, 1], [1, 1, -1]]
    s.add_var("a", [5, 6], R)
    assert s.variable_names == ["a", "b", "t"] and s.samples.tolist() == [[5.0, 0, 1], [6.0, 1, -1]]
    s.add_var("i", [1, 1], IB)
    s.add_var(~PyVariable("x", B, env=env), [1, 1], None)
    assert s.variable_names == ["a", "b", "t"]
    s.add_vars(["p", "q", "r"], [[1, 0], [0, 1]], None)
    assert s.variable_names == ["a", "b", "t", "p", "q"]
    with pytest.raises(_vx.PySampleIncompatibleVtypeError):
        s.add_vars(["u", "v"], [[1, 0], [0.5, 1]], [None, B])
    assert s.variable_names[-1] == "u"
    s.remove_var("nothing")
    s.remove_vars(["b", spin])
    assert s.variable_names == ["a", "p", "q", "u"]


def test_remove_vars_removes_the_columns_before_a_failing_key(env, nothing_active):
    s = solution([{"a": 0, "b": 1, "c": 0, "d": 1, "e": 0}, {"a": 1, "b": 0, "c": 1, "d": 0, "e": 1}])
    gone = PyVariable("c", B, env=env)
    PyModel("m", PySense.Min, env).substitute(gone, PyVariable("h", B, env=env))
    with pytest.raises(_vx.PyVariableNotExistingError):
        s.remove_vars(["d", "a", gone, "e"])
    assert s.variable_names == ["b", "c", "e"]
    s.remove_vars(["e", "nothing", "b", "e"])
    assert s.variable_names == ["c"] and s.samples.tolist() == [[0], [1]]
    s.remove_vars([])
    assert s.variable_names == ["c"]


def test_columns_from_arrays_of_any_exact_dtype(nothing_active):
    s = solution([{"a": 0}, {"a": 1}])
    s.add_var("b", np.array([0, 1], dtype=np.int8), None)
    s.add_var("r", np.array([0.5, 2], dtype=np.float32), R)
    s.add_vars(["p", "q"], np.array([[1, 0], [0, 1]], dtype=np.uint8)[:, ::-1], [None, I])
    s.add_vars(["u", "v"], [np.array([1, 0], dtype=np.int32), s.counts], [None, R])
    assert s.variable_names == ["a", "b", "r", "p", "q", "u", "v"]
    assert s.samples.tolist() == [[0, 0, 0.5, 0, 1, 1, 1.0], [1, 1, 2.0, 1, 0, 0, 1.0]]


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.add_var("b", [0.0, 0.5], None), _vx.PySampleIncompatibleVtypeError,
     "sample contains incompatible variable assignments"),
    (lambda s: s.add_var("b", [0.0], None), ValueError, "data length does not match number of samples."),
    (lambda s: s.add_var(1, [0.0, 1.0], None), TypeError, "argument 'var': keys have to be 'str' or 'Variable'"),
    (lambda s: s.add_var("b", "01", None), TypeError,
     "argument 'data': expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, got 'str'"),
    (lambda s: s.add_var("b", np.array([[0, 1]]), None), TypeError,
     "argument 'data': expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, "
     "got 'ndarray' of dtype int64 and shape (1, 2)"),
    (lambda s: s.add_vars(["b"], [np.array(["0", "1"])], None), TypeError,
     "argument 'data': expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, "
     "got 'ndarray' of dtype <U1 and shape (2,)"),
    (lambda s: s.add_vars([1], [[0.0, 1.0]], None), TypeError,
     "argument 'vars': keys have to be 'str' or 'Variable'"),
    (lambda s: s.remove_var(2), TypeError, "argument 'var': keys have to be 'str' or 'Variable'"),
])
def test_column_change_refusals(call, error, message, nothing_active):
    s = solution([{"a": 0}, {"a": 1}])
    with pytest.raises(error) as info:
        call(s)
    assert str(info.value) == message
    assert s.variable_names == ["a"]


def test_removed_variable_key(env, nothing_active):
    s = solution([{"a": 0}])
    gone = PyVariable("g", B, env=env)
    model_env_var = gone
    from vexa_model import PyModel
    m = PyModel("m", PySense.Min, env)
    m.substitute(model_env_var, PyVariable("h", B, env=env))
    with pytest.raises(_vx.PyVariableNotExistingError):
        s.remove_var(gone)
