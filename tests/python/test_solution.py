import numpy as np
import pytest

from vexa_model import PySense, PySolution, PyTimer, PyVariable, PyVtype
from vexa_model import _vx

B, I, R, S = PyVtype.Binary, PyVtype.Integer, PyVtype.Real, PyVtype.Spin


def solution(samples, counts=None, raw=None, obj=None, feasible=None, constraints=None, bounds=None,
             timing=None, sense=None, env=None, vtypes=None, tol=None):
    return PySolution(samples, counts, raw, obj, feasible, constraints, bounds, timing, sense, env, vtypes, tol)


def worked_example():
    return solution([{"x": 1, "y": 3, "z": 0.5}, {"x": 0, "y": -2, "z": 12.25}, {"x": 1, "y": 10, "z": 0.125}],
                    counts=[2, 1, 4], obj=[-1.5, 2.0, -3.0], feasible=[True, False, True], vtypes=[B, I, R])


TABLE = ("x  y     z │ feas raw  obj count\n"
         "1 10 0.125 │    t   ? -3.0     4\n"
         "1  3   0.5 │    t   ? -1.5     2\n"
         "0 -2 12.25 │    f   ?  2.0     1\n\n"
         "Total samples: 7\nUnique samples: 3\nTotal variables: 3")


def test_text_forms_and_print():
    s = worked_example()
    assert str(s) == TABLE
    assert s.print("column", 80, 5, 10, 10, "after") == TABLE
    assert repr(s).startswith(
        "Solution(samples=[[1, 3, 0.5], [0, -2, 12.25], [1, 10, 0.125]], obj_values=[-1.5, 2, -3]"
    )
    assert s.print("row", 20, 5, 2, 10, "before").splitlines()[0] == "  feasible     t ..."


@pytest.mark.parametrize("args, error, message", [
    (("column", 4, 5, 10, 10, "after"), ValueError, "`max_line_len needs` to be at least 5; actual value: 4"),
    (("column", 80, 0, 0, 10, "after"), ValueError, "`max_col_len` needs to be at least 1; actual value: 0"),
    (("column", 80, 5, 0, 10, "after"), ValueError, "`max_lines` needs to be at least 1; actual value: 0"),
    (("column", 80, 5, 1, 0, "after"), ValueError, "`max_var_name_len` needs to be at least 1; actual value: 0"),
    (("Column", 80, 5, 10, 10, "after"), ValueError, "Invalid spec 'Column'. Expected one of 'row', 'column'."),
    (("column", 4, 5, 10, 10, "after "), ValueError,
     "Invalid spec 'after '. Expected one of 'before', 'after', 'hide'."),
    (("column", -1, 5, 10, 10, "after"), ValueError, "Expected a non-negative number, received: -1"),
    (("column", 80, 5, 10, 2**63, "after"), OverflowError, None),
    (("column", 2**64 + 80, 5, 10, 10, "after"), OverflowError, None),
])
def test_print_refusals(args, error, message):
    with pytest.raises(error) as info:
        worked_example().print(*args)
    assert message is None or str(info.value) == message


def test_print_sizes_reach_the_largest_signed_64_bit_integer():
    assert worked_example().print("column", 2**63 - 1, 5, 10, 2**63 - 1, "after") == TABLE


def test_properties_are_copies():
    s = worked_example()
    assert len(s) == 3
    counts = s.counts
    assert counts.dtype == np.uint64 and list(counts) == [2, 1, 4]
    counts[0] = 99
    assert 99 not in list(s.counts)
    assert s.raw_energies is None
    assert s.sense == PySense.Min
    assert s.variable_names == ["x", "y", "z"]
    assert s.runtime is None
    assert s.best_sample_idx == 2


class Values(np.ndarray):
    pass


def test_setters():
    s = worked_example()
    s.obj_values = np.array([1.0, 2.0, 3.0])
    assert list(s.obj_values) == [1.0, 2.0, 3.0]
    s.obj_values = None
    assert s.obj_values is None
    for given in ([1, 2.5, 3], np.array([1, 2, 3], dtype=np.int8), np.array([1.0, 2.5, 3.0]).view(Values),
                  np.arange(6, dtype=np.float32)[::2], np.array([1.0, 2.5, 3.0], dtype=">f8")):
        s.raw_energies = given
        assert type(s.raw_energies) is np.ndarray and s.raw_energies.dtype == np.float64
        assert list(s.raw_energies) == list(np.asarray(given).astype(float))
    s.raw_energies = None
    expected = ("argument 'values': expected a one-dimensional 'ndarray' of integers or floats, "
                "or a list of numbers, got ")
    for bad, given in [(np.zeros((3, 1)), "'ndarray' of dtype float64 and shape (3, 1)"),
                       (np.zeros((3, 1)).view(Values), "'Values' of dtype float64 and shape (3, 1)"),
                       (np.array(["a", "b", "c"]), "'ndarray' of dtype <U1 and shape (3,)"),
                       ("abc", "'str'")]:
        with pytest.raises(TypeError) as info:
            s.obj_values = bad
        assert str(info.value) == expected + given
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del s.raw_energies
    with pytest.raises(ValueError, match="^obj_values length does not match number of samples.$"):
        s.obj_values = np.array([1.0])
    with pytest.raises(ValueError, match="^energies length does not match number of samples.$"):
        s.raw_energies = np.array([1.0, 2.0, 3.0, 4.0])
    assert s.obj_values is None and s.raw_energies is None
    with pytest.raises(TypeError, match="timing"):
        s.runtime = None
    timing = PyTimer.start().stop()
    s.runtime = timing
    read = s.runtime
    assert read == timing
    read.qpu = 3.0
    assert s.runtime.qpu is None
    assert "Timing:\nTotal: " in str(s)


def test_equality():
    s = worked_example()
    assert s == worked_example()
    assert not (s == 5) and s != 5
    with pytest.raises(TypeError):
        s < s

    class Carrier:
        _s = s

    assert s == Carrier()
    s.obj_values = np.array([float("nan"), 1.0, 2.0])
    assert not (s == s)


def test_empty_samples_use_nothing_else():
    s = solution([], counts=[1, 2], vtypes=[B], bounds={"x": [True]}, sense=PySense.Max)
    assert len(s) == 0 and s.sense == PySense.Max and list(s.counts) == []


@pytest.mark.parametrize("kwargs, message", [
    (dict(vtypes=[B, B]), "The number of variables does not match the number of variable types."),
    (dict(vtypes=[B, B, B], counts=[1]), "counts length does not match number of samples."),
    (dict(vtypes=[B, B, B], raw=[1.0]), "energies length does not match number of samples."),
    (dict(vtypes=[B, B, B], obj=[1.0]), "obj_values length does not match number of samples."),
    (dict(vtypes=[B, B, B], feasible=[True]), "feasible length does not match number of samples."),
    (dict(vtypes=[B, B, B], constraints=[{"c": True}]), "constraints length does not match number of samples."),
    (dict(vtypes=[B, B, B], constraints=[{"c": True}, {"d": True}]),
     "constraints length does not match number of samples."),
    (dict(vtypes=[B, B, B], bounds={"a": [True, True], "b": [True]}),
     "variables_bounds at index '1' length does not match number of samples."),
])
def test_constructor_length_checks(kwargs, message, nothing_active):
    with pytest.raises(ValueError) as info:
        solution([{"a": 1, "b": 0, "c": 1}, {"a": 0, "b": 0, "c": 1}], **kwargs)
    assert str(info.value) == message


POSITIONS = "expected a one-dimensional 'ndarray' of integers or a list of non-negative integers, got "
VALUES = "expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, got "


@pytest.mark.parametrize("counts, raw, obj", [
    (np.array([2, 1], dtype=np.int8), np.array([1.5, -2], dtype=np.float32), [1, 2]),
    (np.array([2, 1], dtype=np.int32), [1.5, -2], np.array([1, 2], dtype=np.int64)),
    (np.array([2, 1], dtype=np.uint64), np.array([1.5, -2.0])[::1], np.array([1, 2], dtype=np.uint8)),
    ((2, np.int16(1)), (np.float32(1.5), -2), np.array([3, 1, 2], dtype=">i4")[1:]),
])
def test_constructor_reads_per_row_numbers_of_any_exact_form(counts, raw, obj, nothing_active):
    s = solution([{"x": 0}, {"x": 1}], counts=counts, raw=raw, obj=obj, vtypes=[B])
    assert s.counts.tolist() == [2, 1]
    assert s.raw_energies.tolist() == [1.5, -2.0] and s.obj_values.tolist() == [1.0, 2.0]
    again = solution([{"x": 0}, {"x": 1}], counts=s.counts, raw=s.raw_energies, obj=list(s.obj_values), vtypes=[B])
    assert again == s


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(counts=np.array([2, -1], dtype=np.int8)), ValueError,
     "argument 'counts': -1 is not an integer from 0 to 18446744073709551615"),
    (dict(counts=[1, -3]), ValueError, "argument 'counts': -3 is not an integer from 0 to 18446744073709551615"),
    (dict(counts=[2**64, 1]), ValueError,
     "argument 'counts': 18446744073709551616 is not an integer from 0 to 18446744073709551615"),
    (dict(counts=np.array([[1, 2]])), TypeError,
     "argument 'counts': " + POSITIONS + "'ndarray' of dtype int64 and shape (1, 2)"),
    (dict(counts=np.array([1.0, 2.0])), TypeError,
     "argument 'counts': " + POSITIONS + "'ndarray' of dtype float64 and shape (2,)"),
    (dict(raw=np.array([[1.0], [2.0]])), TypeError,
     "argument 'raw_energies': " + VALUES + "'ndarray' of dtype float64 and shape (2, 1)"),
    (dict(obj="ab"), TypeError, "argument 'obj_values': " + VALUES + "'str'"),
    (dict(obj=[1.0, None]), TypeError, "argument 'obj_values': " + VALUES + "'list' whose item 1 is 'NoneType'"),
])
def test_constructor_refuses_per_row_numbers(kwargs, error, message, nothing_active):
    with pytest.raises(error) as info:
        solution([{"x": 0}, {"x": 1}], vtypes=[B], **kwargs)
    assert str(info.value) == message


def test_without_environment(nothing_active):
    with pytest.raises(ValueError, match="^samples have different lengths.$"):
        solution([{"b": 1, "a": 0}, {"a": 1}])
    with pytest.raises(_vx.PyNoActiveEnvironmentFoundError, match="no active environment found."):
        solution([{"b": 1, "a": 0}])
    s = solution([{"b": 1, "a": 0}, {"a": 1, "b": 1}], vtypes=[B, R])
    assert s.variable_names == ["b", "a"]
    with pytest.raises(_vx.PyVariableNotExistingError, match="variable does not exist: q"):
        solution([{"b": 1, "a": 0}, {"a": 1, "q": 1}], vtypes=[B, R])


def test_with_environment_kinds_order_and_conversion(env):
    x = PyVariable("x", B, env=env)
    PyVariable("n", I, env=env)
    ~x
    s = solution([{"n": 3, x: 0.9999995}, {"x": 0, "n": 3}, {"n": 3, "x": 1.0}], counts=[2, 3, 4],
                 obj=[1.0, 2.0, 3.0], env=env)
    assert s.variable_names == ["x", "n"]
    assert len(s) == 2
    assert sorted(s.counts) == [3, 6]
    assert "Total samples: 9" in str(s)
    with pytest.raises(_vx.PySampleIncompatibleVtypeError):
        solution([{"x": 0.5, "n": 1}], env=env)
    with pytest.raises(_vx.PyVariableNotExistingError, match="variable does not exist: q"):
        solution([{"x": 1, "q": 1}], env=env)
    with pytest.raises(ValueError, match="^variable 'x' is given twice in one sample.$"):
        solution([{"x": 1, x: 1}], env=env)
    PyVariable("unused", R, env=env)
    with pytest.raises(ValueError, match="^samples give no value for variable 'unused'.$"):
        solution([{"x": 1, "n": 1}], env=env)
    with pytest.raises(_vx.PyVexaModelError, match=r"tol must be in \[0.0, 1.0\)"):
        solution([{"x": 1, "n": 1}], env=env, tol=1.0)
    with pytest.raises(TypeError, match="keys have to be 'str' or 'Variable'"):
        solution([{1: 1}], vtypes=[B])


def test_identical_samples_keep_the_first_occurrence(nothing_active):
    s = solution([{"a": 1}, {"a": 1}], counts=[2, 3], obj=[1.0, 2.0], feasible=[True, False],
                 constraints=[{"c": True}, {"c": False}], vtypes=[B])
    assert list(s.counts) == [5]
    assert list(s.obj_values) == [1.0]
    assert "constraints=[{c: True}]" in repr(s)


def three_kinds():
    return solution([{"x": 1, "y": -1, "z": 0.5}, {"x": 0, "y": 1, "z": 2.0}], counts=[3, 1], vtypes=[B, S, R])


def test_indexing_and_result_views():
    s = three_kinds()
    s.obj_values = np.array([1.0, 2.0])
    view = s[0]
    assert view.obj_value == 1.0 and view.raw_energy is None and view.feasible is None
    assert view.counts == 3 and view.constraints is None and view.variable_bounds is None
    assert str(view) == str(view.sample) == "[1, -1, 0.5]"
    assert s[True].counts == 1
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        s[-1]
    for key in (1.0, "a", slice(0, 1), 2**70):
        with pytest.raises(TypeError, match="^unsupported type for indexing$"):
            s[key]
    with pytest.raises(IndexError, match="^Index 2 out of bounds$"):
        s[2]
    assert [r.counts for r in s] == [3, 1]
    assert [r.counts for r in s.results] == [3, 1]
    empty = solution([])
    with pytest.raises(IndexError, match="^Index 0 out of bounds$"):
        empty[0]
    assert list(empty) == []


def test_sample_views(env):
    s = three_kinds()
    view = s[0].sample
    assert view["x"] == 1 and type(view["x"]) is int
    assert view[1] == -1 and view["z"] == 0.5
    assert list(view) == [1, -1, 0.5]
    assert view.to_dict() == {"x": 1, "y": -1, "z": 0.5} and list(view.to_dict()) == ["x", "y", "z"]
    assert len(view) == 3 and len(iter(view)) == 3
    with pytest.raises(IndexError, match="^index out of bounds: 3, sample length is 3$"):
        view[3]
    with pytest.raises(_vx.PyVariableNotExistingError, match="variable does not exist: w"):
        view["w"]
    with pytest.raises(AttributeError):
        view[-1]
    assert view[np.int64(1)] == -1 and view[np.uint8(2)] == 0.5 and view[True] == -1
    with pytest.raises(AttributeError):
        view[np.int64(-1)]
    z = PyVariable("z", R, env=env)
    assert view[z] == 0.5
    assert str(s[1].sample) == "[0, 1, 2.0]"


@pytest.mark.parametrize("index, error, message", [
    (2**64 + 1, IndexError, "index '18446744073709551617' out of bounds for '2' num samples"),
    (2**127 - 1, IndexError, "index '170141183460469231731687303715884105727' out of bounds for '2' num samples"),
    ((1, 2**64), IndexError,
     "index '(1, 18446744073709551616)' out of bounds for '(2, 3)' (num samples, sample len)"),
    ((2**70, 0), IndexError,
     "index '(1180591620717411303424, 0)' out of bounds for '(2, 3)' (num samples, sample len)"),
    (-2**127, ValueError, "Expected a non-negative number, received: -170141183460469231731687303715884105728"),
    (2**127, TypeError, "argument 'index': 'int' object cannot be cast as 'tuple'"),
    (2**200, TypeError, "argument 'index': 'int' object cannot be cast as 'tuple'"),
    (-2**127 - 1, TypeError, "argument 'index': 'int' object cannot be cast as 'tuple'"),
])
def test_samples_indices_beyond_64_bits(index, error, message):
    with pytest.raises(error) as info:
        three_kinds().samples[index]
    assert str(info.value) == message


def test_samples_iterator():
    s = three_kinds()
    samples = s.samples
    assert len(samples) == 2
    assert samples[(0, 0)] == 1.0 and type(samples[(0, 0)]) is float
    assert samples[0][0] == 1
    assert samples.tolist() == [[1, -1, 0.5], [0, 1, 2.0]]
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        samples[-1]
    with pytest.raises(IndexError, match="^index '5' out of bounds for '2' num samples$"):
        samples[5]
    with pytest.raises(IndexError,
                       match=r"^index '\(1, 7\)' out of bounds for '\(2, 3\)' \(num samples, sample len\)$"):
        samples[(1, 7)]
    with pytest.raises(ValueError, match="tuple of length"):
        samples[(1, 2, 3)]
    for key in ("a", [1, 2]):
        with pytest.raises(TypeError, match="index"):
            samples[key]
    assert str(samples) == "{\n  [1, -1, 0.5]: 3,\n  [0, 1, 2.0]: 1\n}"
    next(samples)
    assert samples.tolist()[0] == [1, -1, 0.5]
    rest = list(samples)
    assert len(rest) == 1
    with pytest.raises(StopIteration):
        next(samples)
    assert str(solution([]).samples) == "{\n\n}"
