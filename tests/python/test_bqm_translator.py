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


def test_from_vx_gives_the_seven_tuple_and_it_reads_back():
    bqm = PyBqmTranslator.from_vx(example())
    assert bqm == (0.5, [1.0, 2.0], [3.0], [0], [1], PyVtype.Binary, ["a", "b"])
    offset, linear, quads, rows, cols, vtype, names = bqm
    back = PyBqmTranslator.to_vx(
        names, vtype, offset, f64(*linear), u64(*range(len(names))), f64(*quads), u64(*rows), u64(*cols), None
    )
    assert terms(back.objective) == terms(example().objective)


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


@pytest.mark.parametrize(
    "position, value, parameter",
    [
        (0, "ab", "vars"),
        (1, 0, "vtype"),
        (2, "x", "offset"),
        (3, [1.0, 2.0], "linears"),
        (4, np.array([0, 1], dtype=np.int64), "linear_indices"),
        (5, np.zeros((1, 1)), "quads"),
        (8, 1, "name"),
    ],
)
def test_arguments_of_a_wrong_kind_name_their_parameter(position, value, parameter):
    args = [["a", "b"], PyVtype.Binary, 0.0, f64(1, 2), u64(0, 1), f64(), u64(), u64(), None]
    args[position] = value
    with pytest.raises(TypeError, match=f"argument '{parameter}'"):
        PyBqmTranslator.to_vx(*args)


def test_strided_arrays_are_refused_and_every_argument_is_required():
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        PyBqmTranslator.to_vx(["a", "b"], PyVtype.Binary, 0.0, f64(1, 2), u64(0, 1)[::-1], f64(), u64(), u64(), None)
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        PyBqmTranslator.to_vx(["a"], PyVtype.Binary, 0.0, f64(), u64(), f64(1, 2, 3)[::2], u64(0, 0), u64(0, 0), None)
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
def test_dimod_reads_the_arrays_with_equal_energies_and_back(vtype):
    dimod = pytest.importorskip("dimod")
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

    (ldata, (irow, icol, qdata), off, labels) = bqm.to_numpy_vectors(sort_indices=True, return_labels=True)
    back = PyBqmTranslator.to_vx(
        list(labels), vtype, float(off), np.asarray(ldata, dtype=np.float64), u64(*range(len(labels))),
        np.asarray(qdata, dtype=np.float64), np.asarray(irow, dtype=np.uint64), np.asarray(icol, dtype=np.uint64),
        None,
    )
    for s in samples(len(names), vtype):
        sample = dict(zip(names, s))
        assert back.objective.evaluate_sample(sample) == model.objective.evaluate_sample(sample)
