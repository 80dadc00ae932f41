import numpy as np
import pytest

from array_models import REFUSED_BY_BOTH, assert_refused, bqm_energy, model_of, random_objective, samples, terms
from vexa_model import (
    PyBqmTranslator,
    PyInternalPanicError,
    PyModelVtypeError,
    PySense,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVtype,
)


def f64(*values):
    return np.array(values, dtype=np.float64)


def u64(*values):
    return np.array(values, dtype=np.uint64)


def example(name=None):
    """a + 2b + 3ab + 0.5 over binaries a and b."""
    return PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.5, f64(1, 2), u64(0, 1), f64(3), u64(0), u64(1), name)


def test_arrays_become_a_minimisation_model():
    model = example()
    assert model.name == "unnamed" and model.sense == PySense.Min
    assert [(v.name, v.vtype) for v in model.environment.variables()] == [("a", PyVtype.Binary), ("b", PyVtype.Binary)]
    assert terms(model.objective) == (0.5, {"a": 1.0, "b": 2.0}, {("a", "b"): 3.0})
    assert example("bqm").name == "bqm"


def test_from_vx_gives_the_seven_tuple():
    assert PyBqmTranslator.from_vx(example()) == (0.5, [1.0, 2.0], [3.0], [0], [1], PyVtype.Binary, ["a", "b"])


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
@pytest.mark.parametrize("seed", range(6))
def test_the_returned_lists_read_back_as_they_are_into_equal_contents(vtype, seed):
    # Every variable has a linear term, so the lists name them all.
    model, _ = model_of(lambda v: random_objective(v, seed=seed) + sum(0.5 * x for x in v), [vtype] * 5)
    offset, linear, quads, rows, cols, vtype_back, names = PyBqmTranslator.from_vx(model)
    back = PyBqmTranslator.to_vx(names, vtype_back, offset, linear, list(range(len(names))), quads, rows, cols,
                                 model.name)
    assert back.equal_contents(model)


A_B = (0.5, {"a": 1.0, "b": 2.0}, {("a", "b"): 3.0})


def big_endian(values, dtype):
    return np.array(values, dtype=np.dtype(dtype).newbyteorder(">"))


def every_second(values, dtype):
    spread = np.zeros(2 * len(values), dtype=dtype)
    spread[::2] = values
    return spread[::2]


@pytest.mark.parametrize("make", [
    *[lambda v, t=t: np.array(v, dtype=t) for t in
      (np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.intp)],
    lambda v: big_endian(v, np.int64),
    lambda v: every_second(v, np.uint64),
    lambda v: np.array(v[::-1], dtype=np.int32)[::-1],
    list,
    tuple,
    lambda v: [np.int64(x) for x in v],
], ids=["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "intp", "big-endian",
        "strided", "reversed", "list", "tuple", "list-of-numpy-ints"])
def test_positions_take_any_integer_dtype_and_lists(make):
    model = PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.5, f64(1, 2), make([0, 1]), f64(3), make([0]),
                                  make([1]), None)
    assert terms(model.objective) == A_B


@pytest.mark.parametrize("make", [
    *[lambda v, t=t: np.array(v, dtype=t) for t in
      (np.float16, np.float32, np.float64, np.longdouble, np.int8, np.int64, np.uint64)],
    lambda v: big_endian(v, np.float64),
    lambda v: big_endian(v, np.float32),
    lambda v: every_second(v, np.float64),
    lambda v: np.array(v[::-1], dtype=np.float64)[::-1],
    list,
    lambda v: [int(x) for x in v],
], ids=["float16", "float32", "float64", "longdouble", "int8", "int64", "uint64", "big-endian-f8", "big-endian-f4",
        "strided", "reversed", "list", "list-of-ints"])
def test_biases_take_any_integer_or_float_dtype_and_lists(make):
    model = PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.5, make([1, 2]), u64(0, 1), make([3]), u64(0),
                                  u64(1), None)
    assert terms(model.objective) == A_B


def test_biases_convert_as_numpy_converts_to_float():
    values = [2**63 - 1, 2**53 + 1, -(2**62) - 1]
    linears = np.array(values, dtype=np.int64)
    model = PyBqmTranslator.to_vx(["a", "b", "c"], PyVtype.Binary, 0.0, linears, u64(0, 1, 2), f64(), u64(), u64(),
                                  None)
    expected = linears.astype(float)
    assert [b for _, b in model.objective.linear_items()] == list(expected)
    half = np.array([0.1, -65504.0, 6e-8], dtype=np.float16)
    model = PyBqmTranslator.to_vx(["a", "b", "c"], PyVtype.Binary, 0.0, half, u64(0, 1, 2), f64(), u64(), u64(), None)
    assert [b for _, b in model.objective.linear_items()] == list(half.astype(float))


def test_an_empty_array_of_any_number_dtype_is_no_positions():
    model = PyBqmTranslator.to_vx(["a"], PyVtype.Binary, 0.0, [], np.array([]), [], np.array([]), np.array([]),
                                  None)
    assert terms(model.objective) == (0.0, {}, {})


POSITIONS = "expected a one-dimensional 'ndarray' of integers or a list of non-negative integers, got "
VALUES = "expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, got "
NOT_A_POSITION = " is not an integer from 0 to 18446744073709551615"


@pytest.mark.parametrize("position, value, error, message", [
    (0, "ab", TypeError, "argument 'vars': Can't extract `str` to `Vec`"),
    (1, 0, TypeError, "argument 'vtype'"),
    (2, "x", TypeError, "argument 'offset'"),
    (3, "ab", TypeError, "argument 'linears': " + VALUES + "'str'"),
    (3, np.zeros((2, 1)), TypeError, "argument 'linears': " + VALUES + "'ndarray' of dtype float64 and shape (2, 1)"),
    (3, np.array([True, False]), TypeError, "argument 'linears': " + VALUES + "'ndarray' of dtype bool and shape (2,)"),
    (3, np.zeros(2, dtype=complex), TypeError,
     "argument 'linears': " + VALUES + "'ndarray' of dtype complex128 and shape (2,)"),
    (3, [1.0, "x"], TypeError, "argument 'linears': " + VALUES + "'list' whose item 1 is 'str'"),
    (3, [1.0, [2.0]], TypeError, "argument 'linears': " + VALUES + "'list' whose item 1 is 'list'"),
    (4, f64(0, 1), TypeError,
     "argument 'linear_indices': " + POSITIONS + "'ndarray' of dtype float64 and shape (2,)"),
    (4, [0, 1.0], TypeError, "argument 'linear_indices': " + POSITIONS + "'list' whose item 1 is 'float'"),
    (4, np.array([0, -1]), ValueError, "argument 'linear_indices': -1" + NOT_A_POSITION),
    (4, np.array([0, -128], dtype=np.int8), ValueError, "argument 'linear_indices': -128" + NOT_A_POSITION),
    (4, [0, -1], ValueError, "argument 'linear_indices': -1" + NOT_A_POSITION),
    (6, [2**64], ValueError, "argument 'quads_rows': 18446744073709551616" + NOT_A_POSITION),
    (7, big_endian([-5], np.int32), ValueError, "argument 'quads_cols': -5" + NOT_A_POSITION),
    (5, 3.0, TypeError, "argument 'quads': " + VALUES + "'float'"),
    (8, 1, TypeError, "argument 'name'"),
])
def test_arguments_of_a_wrong_kind_or_value_name_their_parameter(position, value, error, message):
    args = [["a", "b"], PyVtype.Binary, 0.0, f64(1, 2), u64(0, 1), f64(4), u64(0), u64(1), None]
    args[position] = value
    with pytest.raises(error) as info:
        PyBqmTranslator.to_vx(*args)
    assert type(info.value) is error
    assert str(info.value).startswith(message)


def test_repeated_positions_and_pairs_add_up_and_squares_reduce_by_type():
    model = PyBqmTranslator.to_vx(
        ["a", "b"], PyVtype.Spin, 0.0, f64(1, 2), u64(1, 1), f64(3, 4, 5), u64(0, 1, 0), u64(1, 0, 0), None
    )
    # b: 1 + 2; (a, b) and (b, a): 3 + 4; a * a of a spin: the constant 5.
    assert terms(model.objective) == (5.0, {"b": 3.0}, {("a", "b"): 7.0})


def test_integer_type_is_accepted_and_then_refused_by_from_vx():
    model = PyBqmTranslator.to_vx(["n"], PyVtype.Integer, 0.0, f64(1), u64(0), f64(), u64(), u64(), None)
    assert model.environment.variables()[0].vtype == PyVtype.Integer
    with pytest.raises(PyModelVtypeError, match=r"^unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN$"):
        PyBqmTranslator.from_vx(model)


@pytest.mark.parametrize(
    "arrays, message",
    [
        ((f64(1, 2), u64(0)), "linears and linear_indices must have the same length, got 2 and 1"),
        ((f64(1), u64(0, 1)), "linears and linear_indices must have the same length, got 1 and 2"),
    ],
)
def test_arrays_of_unequal_lengths_are_refused(arrays, message):
    with pytest.raises(ValueError, match=message):
        PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.0, *arrays, f64(), u64(), u64(), None)
    with pytest.raises(ValueError, match="quads, quads_rows and quads_cols must have the same length, got 1, 1 and 2"):
        PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.0, f64(), u64(), f64(1), u64(0), u64(0, 1), None)


@pytest.mark.parametrize(
    "linear_indices, rows, cols, text",
    [
        (u64(2), u64(), u64(), "index out of bounds: the len is 2 but the index is 2"),
        (u64(), u64(0), u64(5), "index out of bounds: the len is 2 but the index is 5"),
        (u64(), u64(2**64 - 1), u64(0), "the index is 18446744073709551615"),
    ],
)
def test_a_position_past_the_names_is_an_internal_panic(linear_indices, rows, cols, text):
    linears = f64(*[1.0] * len(linear_indices))
    quads = f64(*[1.0] * len(rows))
    with pytest.raises(PyInternalPanicError, match=text):
        PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.0, linears, linear_indices, quads, rows, cols, None)


def test_every_argument_is_required():
    with pytest.raises(TypeError):
        PyBqmTranslator.to_vx(["a"], PyVtype.Binary, 0.0, f64(), u64(), f64(), u64(), u64())


def test_unaligned_and_read_only_arrays_are_read_correctly():
    raw = bytearray(1 + 2 * 8)
    raw[1:] = np.array([1.5, -2.0]).tobytes()
    linears = np.frombuffer(bytes(raw), dtype=np.float64, offset=1)
    assert not linears.flags.aligned and not linears.flags.writeable
    model = PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.0, linears, u64(0, 1), f64(), u64(), u64(), None)
    assert terms(model.objective) == (0.0, {"a": 1.5, "b": -2.0}, {})


def test_refused_names_raise_the_environments_errors():
    empty = (f64(), u64(), f64(), u64(), u64(), None)
    with pytest.raises(PyVariableExistsError, match="variable exists: a"):
        PyBqmTranslator.to_vx(["a", "a"], PyVtype.Binary, 0.0, *empty)
    with pytest.raises(PyVariableNamesError):
        PyBqmTranslator.to_vx(["_a"], PyVtype.Binary, 0.0, *empty)


def test_quadratic_only_variables_get_zero_linear_and_zero_terms_are_left_out():
    model = PyBqmTranslator.to_vx(
        ["a", "b", "c"], PyVtype.Spin, 0.0, f64(0, 2), u64(0, 1), f64(1, 0), u64(1, 0), u64(2, 2), None
    )
    assert PyBqmTranslator.from_vx(model) == (0.0, [2.0, 0.0], [1.0], [0], [1], PyVtype.Spin, ["b", "c"])


@pytest.mark.parametrize(
    "objective_of, vtypes, sense, constrained, error, message",
    REFUSED_BY_BOTH
    + [
        (lambda v: v[0] + v[1], [PyVtype.Binary, PyVtype.Spin], PySense.Min, False, PyModelVtypeError,
         "^unexpected Vtype: variables have different vtypes$"),
        (lambda v: 0 * v[0] + 1.0, [PyVtype.Binary], PySense.Min, False, PyModelVtypeError,
         "^unexpected Vtype: variables have different vtypes$"),
    ],
)
def test_from_vx_refuses_models_it_cannot_write(objective_of, vtypes, sense, constrained, error, message):
    assert_refused(PyBqmTranslator.from_vx, objective_of, vtypes, sense, constrained, error, message)


def test_inverted_binaries_fold_into_their_partners():
    model, _ = model_of(lambda v: v[0] * v[1] + 4 * ~v[0] * v[1] + 2 * ~v[1], [PyVtype.Binary] * 2)
    bqm = PyBqmTranslator.from_vx(model)
    assert bqm == (2.0, [2.0, 0.0], [-3.0], [1], [0], PyVtype.Binary, ["v1", "v0"])
    names = bqm[6]
    for s in samples(2, PyVtype.Binary):
        assert bqm_energy(bqm, s) == model.objective.evaluate_sample(dict(zip(names, s)))


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
@pytest.mark.parametrize("n", [2, 5, 8, 15])
def test_array_energies_equal_the_models(vtype, n):
    model, _ = model_of(lambda v: random_objective(v, seed=100 + n), [vtype] * n)
    bqm = PyBqmTranslator.from_vx(model)
    names = bqm[6]
    assert bqm[5] == vtype
    for s in samples(len(names), vtype):
        assert bqm_energy(bqm, s) == model.objective.evaluate_sample(dict(zip(names, s)))


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
def test_dimod_reads_the_arrays_with_equal_energies_and_back(vtype, peer):
    dimod = peer("dimod")
    model, _ = model_of(lambda v: random_objective(v, seed=7), [vtype] * 6)
    offset, linear, quads, rows, cols, _, names = PyBqmTranslator.from_vx(model)
    dimod_vartype = dimod.SPIN if vtype == PyVtype.Spin else dimod.BINARY
    bqm = dimod.BinaryQuadraticModel.from_numpy_vectors(
        np.array(linear), (np.array(rows), np.array(cols), np.array(quads)), offset, dimod_vartype,
        variable_order=names,
    )
    for s in samples(len(names), vtype):
        sample = dict(zip(names, s))
        assert bqm.energy(sample) == model.objective.evaluate_sample(sample)

    # dimod's own vectors (int32 positions, an np.float64 offset) go in as they are.
    ldata, (irow, icol, qdata), off, labels = bqm.to_numpy_vectors(return_labels=True)
    back = PyBqmTranslator.to_vx(list(labels), vtype, off, ldata, np.arange(len(labels)), qdata, irow, icol, model.name)
    assert back.equal_contents(model)
