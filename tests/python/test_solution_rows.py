"""Every per-row list of a solution holds one entry per row: the changes that
would break that are refused and change nothing, stored forms that break it
do not decode, merged counts never wrap and random integers always fit."""

import numpy as np
import pytest

from vexa_model import PyBounds, PyEnvironment, PyModel, PySense, PySolution, PyUnbounded, PyVariable, PyVtype
from vexa_model import _vx

B, I, R = PyVtype.Binary, PyVtype.Integer, PyVtype.Real
COUNT_LIMIT = "error during computation: a merged count exceeds 18446744073709551615"


def solution(samples, counts=None, obj=None, feasible=None, constraints=None, vtypes=None):
    return PySolution(samples, counts, None, obj, feasible, constraints, None, None, None, None, vtypes, None)


def two_rows():
    return solution([{"x": 0}, {"x": 1}], counts=[1, 3], obj=[1.0, 2.0], vtypes=[B])


def without_columns():
    s = two_rows()
    s.remove_var("x")
    return s


def set_obj(values):
    def change(s):
        s.obj_values = values
    return change


def set_raw(values):
    def change(s):
        s.raw_energies = values
    return change


@pytest.mark.parametrize("make, change, message", [
    (without_columns, set_obj(np.array([])), "obj_values length does not match number of samples."),
    (without_columns, set_raw(np.array([1.0])), "energies length does not match number of samples."),
    (without_columns, lambda s: s.add_var("z", [1, 0, 1], None), "data length does not match number of samples."),
    (two_rows, set_obj(np.array([1.0, 2.0, 3.0])), "obj_values length does not match number of samples."),
    (two_rows, lambda s: s.add_var("x", [1], None), "data length does not match number of samples."),
    (two_rows, lambda s: s.add_var("y", [], PyVtype.InvertedBinary), "data length does not match number of samples."),
    (two_rows, lambda s: s.add_vars(["u", "v"], [np.zeros(2), np.zeros(3)], [B, B]),
     "data length does not match number of samples."),
    (two_rows, lambda s: s.add_vars(["x", "u", "u"], [[1, 1], [0, 1], [0]], None),
     "data length does not match number of samples."),
    (two_rows, lambda s: s.add_vars(["u", "v"], [[0.5, 1], [1]], [B, R]),
     "data length does not match number of samples."),
    (without_columns, lambda s: s.add_vars(["z", "w"], [[1, 0], []], [R, PyVtype.InvertedBinary]),
     "data length does not match number of samples."),
])
def test_changes_that_break_the_rows_are_refused_whole(make, change, message):
    s = make()
    before = s.encode()
    with pytest.raises(ValueError) as info:
        change(s)
    assert str(info.value) == message
    assert s.encode() == before


@pytest.mark.parametrize("change", [
    lambda s: s.add_vars(["u", "v"], [[0, 1], [1, 0]], [B, "x"]),
    lambda s: s.add_vars(["u", "v"], [[0, 1], np.array(["0", "1"])], None),
    lambda s: s.add_vars(["u", 1], [[0, 1], [1, 0]], None),
    lambda s: s.add_vars(["u", "v"], [[0, 1], "01"], None),
    lambda s: s.add_var("u", [0, 1], "x"),
])
def test_column_changes_with_a_refused_argument_change_nothing(change):
    s = two_rows()
    before = s.encode()
    with pytest.raises(TypeError):
        change(s)
    assert s.encode() == before


def test_a_solution_without_columns_keeps_its_rows():
    s = without_columns()
    assert len(s) == 0 and list(s.counts) == [1, 3]
    s.add_var("z", [1, 0], None)
    assert s.expectation_value(_vx.PyValueSource.Obj) == pytest.approx(1.75)
    assert "Total samples: 4" in str(s)
    s.remove_var("z")
    s.obj_values = np.array([5.0, 6.0])
    assert list(PySolution.decode(s.encode()).obj_values) == [5.0, 6.0]


@pytest.mark.parametrize("kwargs, message", [
    ({"feasible": [True]}, "feasible length does not match number of samples."),
    ({"constraints": [{"c": True}, {"d": False}]}, "constraints length does not match number of samples."),
])
def test_constructor_refuses_uneven_lists(kwargs, message):
    with pytest.raises(ValueError) as info:
        solution([{"x": 0}, {"x": 1}], vtypes=[B], **kwargs)
    assert str(info.value) == message


def varint(n):
    out = bytearray()
    while True:
        low = n & 0x7F
        n >>= 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)


def stored(payload, version):
    """A solution record in the uncompressed envelope of the given version."""
    inner = b"\x12" + varint(len(payload)) + payload
    head = b"\x08" + varint(version) if version else b""
    return head + b"\x12" + varint(len(inner)) + inner


def packed(tag, values):
    body = b"".join(varint(v) for v in values)
    return varint(tag << 3 | 2) + varint(len(body)) + body


def doubles(tag, n):
    return varint(tag << 3 | 2) + varint(8 * n) + b"\x00" * (8 * n)


# Layout 1: twelve samples of one real column, sense Min.
TWELVE = b"\x08\x0c\x12\x01x\x1a\x03Min\x2a\x01\x03" + doubles(11, 12)
# Layout 0: twelve samples of one real column.
TWELVE_V0 = b"\x08\x0c\x1a\x01\x03\x7a\x01x" + doubles(7, 12)


@pytest.mark.parametrize("data, message", [
    (stored(TWELVE + packed(12, [1] * 11), 1), "counts has 11 entries for 12 samples"),
    (stored(TWELVE + packed(12, [1] * 12) + doubles(13, 11), 1), "obj_values has 11 entries for 12 samples"),
    (stored(TWELVE + packed(12, [1] * 12) + doubles(14, 13), 1), "raw_energies has 13 entries for 12 samples"),
    (stored(TWELVE + packed(12, [1] * 12) + b"\x8a\x01\x01\xff\x90\x01\x03", 1),
     "constraint c0 has 2 entries for 12 samples"),
    (stored(TWELVE_V0 + packed(8, [1] * 11), 0), "counts has 11 entries for 12 samples"),
    (stored(TWELVE_V0 + packed(8, [1] * 12) + doubles(9, 11), 0), "obj_values has 11 entries for 12 samples"),
])
def test_stored_solutions_with_uneven_lists_do_not_decode(data, message):
    with pytest.raises(_vx.PyDecodeError) as info:
        PySolution.decode(data)
    assert str(info.value) == "decoding failed: SerSolution: " + message


def test_stored_solutions_with_even_lists_decode():
    for data in (stored(TWELVE + packed(12, [1] * 12), 1), stored(TWELVE_V0 + packed(8, [1] * 12), 0)):
        assert len(PySolution.decode(data).counts) == 12


def merge(counts):
    return lambda: solution([{"x": 1}, {"x": 1}], counts=counts, vtypes=[B])


def binary_env():
    env = PyEnvironment()
    PyVariable("x", B, env=env)
    return env


def one_row(count):
    return solution([{"x": 1}], counts=[count], vtypes=[B])


@pytest.mark.parametrize("make", [
    merge([2**64 - 1, 2]),
    merge([2**63, 2**63]),
    lambda: PySolution.from_dicts([{"x": 1}, {"x": 1}], binary_env(), None, None, [2**64 - 1, 1], None, None, None),
    lambda: PySolution.from_many([one_row(2**64 - 1), one_row(1)], None),
])
def test_merged_counts_never_wrap(make):
    with pytest.raises(_vx.PyComputationError) as info:
        make()
    assert str(info.value) == COUNT_LIMIT


def test_total_samples_past_64_bits_show_exactly():
    s = solution([{"x": 0}, {"x": 1}], counts=[2**64 - 1, 2**64 - 1], vtypes=[B])
    assert "\nTotal samples: 36893488147419103230\n" in str(s)
    assert ", n_samples=36893488147419103230, " in repr(s)


def test_aggregate_refuses_a_wrapping_count_and_changes_nothing():
    s = solution([{"x": 1, "y": 0}, {"x": 1, "y": 1}], counts=[2**64 - 1, 1], vtypes=[B, B])
    s.remove_var("y")
    before = s.encode()
    with pytest.raises(_vx.PyComputationError, match=COUNT_LIMIT):
        s.aggregate()
    assert s.encode() == before
    assert list(merge([2**64 - 2, 1])().counts) == [2**64 - 1]


def test_random_integers_near_the_top_of_the_range_stay_readable():
    env = PyEnvironment()
    PyVariable("n", I, PyBounds(2**63 - 2048, PyUnbounded), env=env)
    s = PySolution.from_random(200, 3, env, None, None)
    values = [row[0] for row in s.samples.tolist()]
    assert max(values) <= 2**63 - 1024 and len(values) == len(s)
    assert "n" in str(s)
    assert PySolution.decode(s.encode()).samples.tolist() == s.samples.tolist()


def test_random_integers_default_range():
    env = PyEnvironment()
    PyVariable("n", I, env=env)
    s = PySolution.from_random(50, 5, env, None, None)
    assert all(0 <= row[0] <= 2**63 - 1024 for row in s.samples.tolist())
    assert PySolution.decode(s.encode()).samples.tolist() == s.samples.tolist()


def test_evaluating_a_solution_without_columns_keeps_its_rows():
    s = without_columns()
    with PyEnvironment():
        model = PyModel("m", PySense.Min, None)
        model.objective = 3.0
        evaluated = model.evaluate(s)
    assert list(evaluated.obj_values) == [3.0, 3.0] and list(evaluated.counts) == [1, 3]
    assert list(PySolution.decode(evaluated.encode()).obj_values) == [3.0, 3.0]
