"""Array arguments refuse what they cannot read with TypeError, ValueError,
OverflowError or MemoryError only: arrays of every element type and layout,
zero-stride arrays that declare more elements than any memory holds,
memoryviews and other sequences that are not NumPy arrays."""

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

from vexa_model import PyBqmTranslator, PyEnvironment, PyQuboTranslator, PySolution, PyVtype, _vx

B = PyVtype.Binary
ORDINARY = (TypeError, ValueError, OverflowError, MemoryError)
SANITIZED = getattr(getattr(_vx, "_testing", None), "sanitized", False)
FATAL_UNDER_SANITIZER = pytest.mark.skipif(SANITIZED,
                                           reason="a huge reservation below the limit is fatal under AddressSanitizer")


def zero_stride(dtype, shape):
    """An array of `shape` over a single element: its size is declared, not held."""
    return as_strided(np.zeros(1, dtype), shape=shape, strides=(0,) * len(shape))


def solution_of_two_rows():
    return PySolution([{"x": 0}, {"x": 1}], None, None, None, None, None, None, None, None, None, [B], None)


def set_obj_values(value):
    solution_of_two_rows().obj_values = value


def from_arrays(data=np.zeros((2, 0)), counts=None):
    return PySolution.from_arrays(data, [], PyEnvironment(), None, None, counts, None, None, None)


# Every reader through the calls that take it, each call complete but for the
# one argument; an array the reader takes gives a result or a ValueError.
LISTS = {
    "bqm linears": lambda v: PyBqmTranslator.to_vx(["a", "b"], B, 0.0, v, [0, 1], [], [], [], None),
    "bqm linear_indices": lambda v: PyBqmTranslator.to_vx(["a", "b"], B, 0.0, [1.0, 2.0], v, [], [], [], None),
    "from_arrays counts": lambda v: from_arrays(counts=v),
    "add_var data": lambda v: solution_of_two_rows().add_var("y", v, PyVtype.Real),
    "obj_values": set_obj_values,
}
TABLES = {
    "qubo": lambda v: PyQuboTranslator.to_vx(v, None, None, None, None),
    "from_arrays data": lambda v: from_arrays(data=v),
}
READERS = {**LISTS, **TABLES}

DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.bool_,
          np.float16, np.float32, np.float64, np.longdouble, np.complex128, object, "U1", "M8[s]",
          ">f8", ">i4", [("a", "f8")]]


def hostile_values():
    values = {}
    for dtype in DTYPES:
        name = np.dtype(dtype).str
        values[f"{name} (2,)"] = np.zeros(2, dtype)
        values[f"{name} (2, 2)"] = np.zeros((2, 2), dtype)
        values[f"{name} ()"] = np.zeros((), dtype)
        values[f"{name} (0,)"] = np.zeros(0, dtype)
        values[f"{name} strided"] = np.zeros((3, 4), dtype)[::-2, ::3]
        values[f"memoryview {name}"] = memoryview(np.zeros(2, dtype)) if dtype != "M8[s]" else memoryview(bytes(2))
    values["memoryview (2, 2)"] = memoryview(np.zeros((2, 2)))
    values["memoryview ()"] = memoryview(np.zeros(()))
    values["list of memoryviews"] = [memoryview(np.zeros(2, np.float16))] * 2
    values["bytes"] = b"ab"
    values["bytearray"] = bytearray(b"ab")
    values["int8 (0, 2^62)"] = np.zeros((0, 2**62), np.int8)
    values["int8 (2^62, 0)"] = np.zeros((2**62, 0), np.int8)
    values["zero-stride int8 (2^62,)"] = zero_stride(np.int8, (2**62,))
    values["zero-stride int16 (2^61,)"] = zero_stride(np.int16, (2**61,))
    values["zero-stride uint8 (2^31, 2^31)"] = zero_stride(np.uint8, (2**31, 2**31))
    return values


HOSTILE = hostile_values()


@pytest.mark.parametrize("value", HOSTILE.values(), ids=HOSTILE.keys())
@pytest.mark.parametrize("reader", READERS.values(), ids=READERS.keys())
def test_array_readers_raise_only_ordinary_errors(reader, value):
    try:
        reader(value)
    except ORDINARY:
        pass


HUGE = [
    pytest.param(zero_stride(np.int8, (2**62,)), id="int8 (2^62,)"),
    pytest.param(zero_stride(np.int16, (2**61,)), id="int16 (2^61,)"),
    pytest.param(zero_stride(np.int64, (2**59,)), id="int64 (2^59,)", marks=FATAL_UNDER_SANITIZER),
]


@pytest.mark.parametrize("value", HUGE)
@pytest.mark.parametrize("reader", LISTS.values(), ids=LISTS.keys())
def test_lists_declaring_more_elements_than_memory_holds_are_memory_errors(reader, value):
    with pytest.raises(MemoryError):
        reader(value)


@pytest.mark.parametrize("value", [
    pytest.param(zero_stride(np.int8, (2**31, 2**31)), id="int8 (2^31, 2^31)"),
    pytest.param(zero_stride(np.int16, (2**31, 2**30)), id="int16 (2^31, 2^30)"),
])
@pytest.mark.parametrize("reader", TABLES.values(), ids=TABLES.keys())
def test_tables_declaring_more_elements_than_memory_holds_are_memory_errors(reader, value):
    with pytest.raises(MemoryError):
        reader(value)


def test_rows_declared_by_an_empty_table_past_memory_are_a_memory_error():
    with pytest.raises(MemoryError):
        from_arrays(data=np.zeros((2**62, 0), np.int8))


LIST = "expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, got "
TABLE = "expected a two-dimensional 'ndarray' of integers or floats, or a list of lists of numbers, got "


HALF_FLOATS = memoryview(np.array([1.5, -2.0], np.float16))


def interpreter_iterates(view):
    try:
        list(view)
    except NotImplementedError:
        return False
    return True


@pytest.mark.parametrize("value, given", [
    # Before 3.12 the interpreter cannot iterate half floats.
    *([] if interpreter_iterates(HALF_FLOATS) else [(HALF_FLOATS, "'memoryview' of format e and shape (2,)")]),
    (memoryview(np.zeros(2, np.longdouble)), "'memoryview' of format g and shape (2,)"),
    (memoryview(np.zeros(2, np.complex128)), "'memoryview' of format Zd and shape (2,)"),
    (memoryview(np.zeros((2, 2))), "'memoryview' of format d and shape (2, 2)"),
    (memoryview(np.zeros(())), "'memoryview' of format d and shape ()"),
])
def test_memoryviews_the_interpreter_cannot_iterate_are_refused_as_what_they_are(value, given):
    with pytest.raises(TypeError) as info:
        LISTS["bqm linears"](value)
    assert str(info.value) == "argument 'linears': " + LIST + given
    with pytest.raises(TypeError) as info:
        TABLES["qubo"](value)
    assert str(info.value) == "argument 'qubo': " + TABLE + given
    with pytest.raises(TypeError) as info:
        TABLES["qubo"]([value, value])
    assert str(info.value) == "argument 'qubo': " + TABLE + "'list' whose item 0 is 'memoryview'"


def test_memoryviews_the_interpreter_iterates_are_read_as_sequences():
    model = LISTS["bqm linears"](memoryview(np.array([1.5, -2.0])))
    assert sorted(b for _, b in model.objective.linear_items()) == [-2.0, 1.5]
    if interpreter_iterates(HALF_FLOATS):  # from 3.12
        values = list(HALF_FLOATS)
        assert str(LISTS["bqm linears"](HALF_FLOATS).objective) == str(LISTS["bqm linears"](values).objective)
        assert str(TABLES["qubo"]([HALF_FLOATS] * 2).objective) == str(TABLES["qubo"]([values] * 2).objective)
    assert PyQuboTranslator.to_vx([memoryview(np.eye(2)[0]), memoryview(np.eye(2)[1])], None, None, None,
                                  None).objective.get_offset() == 0.0
