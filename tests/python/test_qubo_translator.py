import numpy as np
import pytest

from array_models import REFUSED_BY_BOTH, assert_refused, matrix_energy, model_of, random_objective, samples, terms
from vexa_model import (
    PyModelVtypeError,
    PyQubo,
    PyQuboTranslator,
    PySense,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVtype,
)

M3 = np.array([[1.0, 2.0, 3.0], [-2.0, 0.0, 4.0], [5.0, 6.0, -7.0]])


def test_defaults_give_binary_x_names_no_offset_and_an_unnamed_minimisation():
    model = PyQuboTranslator.to_vx(M3, None, None, None, None)
    assert [v.name for v in model.environment.variables()] == ["x_0", "x_1", "x_2"]
    assert all(v.vtype == PyVtype.Binary for v in model.environment.variables())
    assert model.name == "unnamed"
    assert model.sense == PySense.Min
    # The zero diagonal cell gives no linear term, 2 and -2 across no pair.
    assert terms(model.objective) == (0.0, {"x_0": 1.0, "x_2": -7.0}, {("x_0", "x_2"): 8.0, ("x_1", "x_2"): 10.0})


def strided(matrix):
    spread = np.zeros((2 * matrix.shape[0], 3 * matrix.shape[1]), dtype=matrix.dtype)
    spread[::2, ::3] = matrix
    return spread[::2, ::3]


@pytest.mark.parametrize(
    "matrix",
    [M3.astype(np.int64), M3.astype(np.int8), M3.astype(np.float32), M3.astype(np.float16), M3.astype(np.longdouble),
     M3.astype(np.dtype(">f8")), M3.astype(np.dtype(">i2")), np.asfortranarray(M3), np.asfortranarray(M3.T),
     M3.T.copy(), strided(M3), strided(M3.astype(np.int32)), M3[::-1, ::-1].copy()[::-1, ::-1], M3.tolist(),
     [tuple(row) for row in M3.astype(int).tolist()]],
    ids=["int64", "int8", "float32", "float16", "longdouble", "big-endian-f8", "big-endian-i2", "fortran",
         "fortran-transposed", "transposed", "strided", "strided-int32", "reversed", "list", "int-tuples"],
)
def test_any_number_dtype_layout_or_list_gives_the_same_model(matrix):
    expected = terms(PyQuboTranslator.to_vx(M3, 0.5, None, None, None).objective)
    assert terms(PyQuboTranslator.to_vx(matrix, 0.5, None, None, None).objective) == expected


def test_matrix_entries_convert_as_numpy_converts_to_float():
    matrix = np.array([[2**63 - 1, 0], [0, 2**53 + 1]], dtype=np.int64)
    objective = PyQuboTranslator.to_vx(matrix, None, None, None, None).objective
    assert [b for _, b in objective.linear_items()] == list(np.diag(matrix).astype(float))


def test_names_type_and_model_name_are_taken():
    model = PyQuboTranslator.to_vx(np.eye(2), 1.5, ["a", "b"], "q", PyVtype.Spin)
    assert [(v.name, v.vtype) for v in model.environment.variables()] == [("a", PyVtype.Spin), ("b", PyVtype.Spin)]
    assert model.name == "q"
    assert terms(model.objective) == (1.5, {"a": 1.0, "b": 1.0}, {})


@pytest.mark.parametrize(
    "names, error, message",
    [
        (["a", "b"], PyVariableNamesError,
         "number of variable names does not match number of variables: is 2, expected 3"),
        (["a", "b", "c", "d"], PyVariableNamesError,
         "number of variable names does not match number of variables: is 4, expected 3"),
        (["a", "b", "a"], PyVariableExistsError, "variable exists: a"),
        (["a", "b", "1c"], PyVariableNamesError, "must start with an alphabetic character"),
    ],
)
def test_names_that_do_not_fit_are_refused(names, error, message):
    with pytest.raises(error, match=message):
        PyQuboTranslator.to_vx(M3, None, names, None, None)


TABLE = ("argument 'qubo': expected a two-dimensional 'ndarray' of integers or floats, "
         "or a list of lists of numbers, got ")


@pytest.mark.parametrize(
    "qubo, given",
    [
        (np.zeros(4), "'ndarray' of dtype float64 and shape (4,)"),
        (np.zeros((2, 2), dtype=bool), "'ndarray' of dtype bool and shape (2, 2)"),
        (np.zeros((2, 2), dtype=complex), "'ndarray' of dtype complex128 and shape (2, 2)"),
        (np.zeros((2, 2), dtype=object), "'ndarray' of dtype object and shape (2, 2)"),
        ("ab", "'str'"),
        ([1.0, 2.0], "'list' whose item 0 is 'float'"),
        ([[1.0, 2.0], [3.0]], "'list' whose rows 0 and 1 differ in length"),
        ([[1.0, 2.0], [3.0, "x"]], "'list' whose row 1 holds 'str'"),
    ],
)
def test_qubo_must_be_a_table_of_numbers(qubo, given):
    with pytest.raises(TypeError) as info:
        PyQuboTranslator.to_vx(qubo, None, None, None, None)
    assert str(info.value) == TABLE + given


def test_other_arguments_of_a_wrong_kind_name_their_parameter():
    for args, parameter in [
        ((M3, "x", None, None, None), "offset"),
        ((M3, None, "abc", None, None), "variable_names"),
        ((M3, None, None, 3, None), "name"),
        ((M3, None, None, None, 2), "vtype"),
    ]:
        with pytest.raises(TypeError, match=f"argument '{parameter}'"):
            PyQuboTranslator.to_vx(*args)


def test_every_argument_is_required():
    with pytest.raises(TypeError):
        PyQuboTranslator.to_vx(M3, None, None, None)
    with pytest.raises(TypeError):
        PyQuboTranslator.to_vx(qubo=M3)
    assert PyQuboTranslator.to_vx(qubo=M3, offset=None, variable_names=None, name=None, vtype=None).name == "unnamed"


def test_non_square_matrices_are_refused_before_reading():
    with pytest.raises(ValueError, match=r"square.*\(2, 3\)"):
        PyQuboTranslator.to_vx(np.zeros((2, 3)), None, None, None, None)
    with pytest.raises(ValueError, match=r"\(3, 0\)"):
        PyQuboTranslator.to_vx(np.zeros((3, 0)), None, None, None, None)
    with pytest.raises(ValueError, match=r"\(1, 2\)"):
        PyQuboTranslator.to_vx([[1, 2]], None, None, None, None)


def test_empty_matrix_is_the_offset_alone():
    model = PyQuboTranslator.to_vx(np.zeros((0, 0)), 2.0, None, None, None)
    assert model.environment.variables() == []
    qubo = PyQuboTranslator.from_vx(model)
    assert qubo.matrix.shape == (0, 0)
    assert (qubo.variable_names, qubo.offset, qubo.vtype) == ([], 2.0, PyVtype.Binary)


def test_round_trip_gives_the_diagonal_and_symmetric_halves():
    m = np.arange(1.0, 10.0).reshape(3, 3)
    qubo = PyQuboTranslator.from_vx(PyQuboTranslator.to_vx(m, 1.5, ["a", "b", "c"], "model", PyVtype.Spin))
    assert isinstance(qubo, PyQubo)
    assert (qubo.name, qubo.offset, qubo.variable_names, qubo.vtype) == ("model", 1.5, ["a", "b", "c"], PyVtype.Spin)
    np.testing.assert_array_equal(qubo.matrix, (m + m.T) / 2)


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
@pytest.mark.parametrize("seed", range(4))
def test_the_returned_pieces_read_back_as_they_are_into_equal_contents(vtype, seed):
    model, _ = model_of(lambda v: random_objective(v, seed=seed), [vtype] * 5, name="q")
    qubo = PyQuboTranslator.from_vx(model)
    back = PyQuboTranslator.to_vx(qubo.matrix, qubo.offset, qubo.variable_names, qubo.name, qubo.vtype)
    assert back.equal_contents(model)


def test_matrix_is_a_new_writable_c_ordered_copy_on_every_read():
    qubo = PyQuboTranslator.from_vx(PyQuboTranslator.to_vx(M3, None, None, None, None))
    first, second = qubo.matrix, qubo.matrix
    assert first is not second
    assert first.dtype == np.float64 and first.shape == (3, 3) and first.flags.c_contiguous
    first[0, 0] = 99.0
    assert second[0, 0] == 1.0 and qubo.matrix[0, 0] == 1.0


def test_variables_the_objective_does_not_use_get_zero_rows():
    model, (a, _, c) = model_of(lambda v: 2 * v[0] * v[2], [PyVtype.Binary, PyVtype.Real, PyVtype.Binary])
    qubo = PyQuboTranslator.from_vx(model)
    assert qubo.variable_names == ["v0", "v1", "v2"]
    np.testing.assert_array_equal(qubo.matrix, [[0, 0, 1], [0, 0, 0], [1, 0, 0]])


@pytest.mark.parametrize(
    "objective_of, vtypes, sense, constrained, error, message",
    REFUSED_BY_BOTH
    + [
        (lambda v: v[0] + v[1], [PyVtype.Binary, PyVtype.Spin], PySense.Min, False, PyModelVtypeError,
         "unexpected Vtype: model's variables must be a single vtype"),
        (lambda v: v[0] + v[1], [PyVtype.Integer] * 2, PySense.Min, False, PyModelVtypeError,
         "unexpected Vtype: model's vtype must be binary or spin"),
    ],
)
def test_from_vx_refuses_models_it_cannot_write(objective_of, vtypes, sense, constrained, error, message):
    assert_refused(PyQuboTranslator.from_vx, objective_of, vtypes, sense, constrained, error, message)


def test_inverted_binaries_fold_into_their_partners():
    model, (x, y) = model_of(lambda v: 2 * ~v[0] + 4 * ~v[0] * v[1] + v[0] * v[1] + 0.5, [PyVtype.Binary] * 2)
    qubo = PyQuboTranslator.from_vx(model)
    # ~v0 is no name of its own: a sample over the names comes back whole.
    assert qubo.variable_names == ["v0", "v1"]
    assert qubo.vtype == PyVtype.Binary
    assert qubo.matrix.shape == (2, 2)
    back = PyQuboTranslator.to_vx(qubo.matrix, qubo.offset, qubo.variable_names, "back", qubo.vtype)
    assert [v.name for v in back.environment.variables()] == ["v0", "v1"]
    for s in samples(2, PyVtype.Binary):
        values = {"v0": s[0], "v1": s[1]}
        assert matrix_energy(qubo.matrix, qubo.offset, s) == model.objective.evaluate_sample(values)


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
@pytest.mark.parametrize("n", [1, 4, 7, 12])
def test_matrix_energies_equal_the_models(vtype, n):
    model, variables = model_of(lambda v: random_objective(v, seed=n), [vtype] * n)
    qubo = PyQuboTranslator.from_vx(model)
    names = qubo.variable_names
    for s in samples(n, vtype):
        assert matrix_energy(qubo.matrix, qubo.offset, s) == model.objective.evaluate_sample(dict(zip(names, s)))


def test_from_vx_takes_an_object_carrying_a_model():
    class Holder:
        def __init__(self, m):
            self._m = m

    model = PyQuboTranslator.to_vx(M3, None, None, "held", None)
    assert PyQuboTranslator.from_vx(Holder(model)).name == "held"
    with pytest.raises(TypeError, match="argument 'model': Expected \\(Py\\)Model"):
        PyQuboTranslator.from_vx(object())


def test_translator_and_record_classes_cannot_be_made():
    for cls in (PyQuboTranslator, PyQubo):
        with pytest.raises(TypeError):
            cls()
    assert PyQuboTranslator.to_vx.__text_signature__ == "(qubo, offset, variable_names, name, vtype)"
    assert PyQuboTranslator.from_vx.__text_signature__ == "(model)"
