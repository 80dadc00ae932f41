import numpy as np
import pytest

from vexa_model import PyBounds, PyEnvironment, PyModel, PySense, PySolution, PyUnbounded, PyVariable, PyVtype
from vexa_model import _vx

B, IB, I, R, S = PyVtype.Binary, PyVtype.InvertedBinary, PyVtype.Integer, PyVtype.Real, PyVtype.Spin


def from_dict(data, env=None, model=None, timing=None, counts=None, sense=None, energy=None, tol=None):
    return PySolution.from_dict(data, env, model, timing, counts, sense, energy, tol)


def from_dicts(data, env=None, model=None, timing=None, counts=None, sense=None, energies=None, tol=None):
    return PySolution.from_dicts(data, env, model, timing, counts, sense, energies, tol)


def from_arrays(data, variables=None, env=None, model=None, timing=None, counts=None, sense=None, energies=None,
                tol=None):
    return PySolution.from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)


def from_counts(data, env=None, model=None, timing=None, sense=None, bit_order="LTR", energies=None,
                var_order=None):
    return PySolution.from_counts(data, env, model, timing, sense, bit_order, energies, var_order)


@pytest.fixture
def xyz(env):
    x = PyVariable("x", B, env=env)
    n = PyVariable("n", I, env=env)
    r = PyVariable("r", R, env=env)
    s = PyVariable("s", S, env=env)
    return env, x, n, r, s


def small_model(env=None):
    # Evaluation needs a column for every variable of the model's environment.
    if env is None:
        env = PyEnvironment()
        PyVariable("x", B, env=env)
        PyVariable("n", I, env=env)
    x, n = env.get_variable("x"), env.get_variable("n")
    model = PyModel("m", PySense.Max, env)
    model.objective = 2 * x + n
    model.add_constraint(x + n <= 3, "cap")
    return model


def test_from_dict_columns_follow_the_environment(xyz):
    env, x, n, r, s = xyz
    sol = from_dict({"r": 0.5, x: 0.9999995, "s": -1}, env=env, counts=5, energy=-3.5)
    assert sol.variable_names == ["x", "r", "s"]
    assert str(sol[0].sample) == "[1, 0.5, -1]"
    assert list(sol.counts) == [5] and list(sol.raw_energies) == [-3.5]
    empty = from_dict({}, env=env)
    assert empty.variable_names == [] and list(empty.counts) == [1]
    other = PyEnvironment()
    assert from_dict({PyVariable("n", I, env=other): 4}, env=env)[0].sample["n"] == 4
    with env:
        assert from_dict({"x": 1}).variable_names == ["x"]


@pytest.mark.parametrize("data, error, message", [
    ({"x": 0.5}, _vx.PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ({"s": 0}, _vx.PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ({"n": 2.5}, _vx.PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ({"n": float("inf")}, _vx.PySampleIncompatibleVtypeError, "sample contains incompatible variable assignments"),
    ({"q": 1}, _vx.PySampleUnexpectedVariableError, "sample contains unexpected variable: q"),
    ({"x": 1, "~x": 0}, _vx.PySampleUnexpectedVariableError,
     "sample contains unexpected variable: cannot set values for inverted binary variables directly. "
     "Value is determined based on it's counterpart '~x'"),
    ({1: 1}, TypeError, "argument 'data': keys have to be 'str' or 'Variable'"),
])
def test_from_dict_refusals(xyz, data, error, message):
    env, x = xyz[0], xyz[1]
    ~x
    with pytest.raises(error) as info:
        from_dict(data, env=env)
    assert str(info.value) == message


def test_real_values_are_kept_as_they_are(xyz):
    env = xyz[0]
    sol = from_dict({"r": float("nan")}, env=env, tol=1.0)
    assert np.isnan(sol[0].sample["r"])
    assert from_dict({"x": 0.9}, env=env, tol=0.5)[0].sample["x"] == 1
    for tol in (1.0, -0.1, float("nan")):
        with pytest.raises(_vx.PyVexaModelError) as info:
            from_dict({"x": 1}, env=env, tol=tol)
        assert str(info.value) == "internal VexaModel error: 'tol must be in [0.0, 1.0).'"


def test_frame_rules_come_before_any_value(xyz, nothing_active):
    env = xyz[0]
    model = small_model(env)
    for kwargs, message in [(dict(env=env, model=model), "either `env` or `model` has to be `None`"),
                            (dict(model=model, sense=PySense.Min), "either `sense` or `model` has to be `None`")]:
        for build in (lambda **k: from_dict({"x": 0.5}, **k), lambda **k: from_counts({}, **k),
                      lambda **k: PySolution.from_random(1, 1, k.get("env"), k.get("model"), k.get("sense"))):
            with pytest.raises(ValueError) as info:
                build(**kwargs)
            assert str(info.value) == message
    with pytest.raises(_vx.PyNoActiveEnvironmentFoundError, match="^no active environment found.$"):
        from_dict({"x": 1})


def test_from_dict_with_a_model_evaluates():
    model = small_model()
    sol = from_dict({"x": 1, "n": 2}, model=model)
    assert sol.sense == PySense.Max
    assert list(sol.obj_values) == [4.0] and sol.feasibility_ratio() == 1.0
    with pytest.raises(_vx.PyEvaluationError, match="^error in evaluation: variable 'n' is not contained in sample$"):
        from_dict({"x": 1}, model=model)
    arrays = from_arrays(np.array([[1.0, 2.0]]), model=model)
    assert arrays.obj_values is None and arrays.sense == PySense.Max


def test_from_dicts(xyz):
    env, x = xyz[0], xyz[1]
    sol = from_dicts([{"x": 1}, {x: 1.0}], env=env, energies=[1.0, 2.0])
    assert list(sol.counts) == [2] and list(sol.raw_energies) == [1.0]
    assert len(from_dicts([], model=small_model(env), counts=[1, 2])) == 0
    cases = [
        (dict(data=[{"x": 1}, {"x": 1, "n": 0}]), _vx.PySampleIncorrectLengthError,
         "sample incorrect length: expected 1, is 2"),
        (dict(data=[{"x": 1}, {"n": 0}]), _vx.PySampleUnexpectedVariableError,
         "sample contains unexpected variable: n"),
        (dict(data=[{"x": 1, x: 0}]), ValueError, "variable 'x' is given twice in one sample."),
        (dict(data=[{"x": 1}], counts=[1, 2]), ValueError, "counts length does not match number of samples."),
        (dict(data=[{"x": 1}], energies=[]), ValueError, "energies length does not match number of samples."),
        (dict(data="x"), TypeError, "argument 'data': Can't extract `str` to `Vec`"),
        (dict(data=[{"x": 1}], counts=np.array([-2])), ValueError,
         "argument 'counts': -2 is not an integer from 0 to 18446744073709551615"),
        (dict(data=[{"x": 1}], counts=[1.5]), TypeError,
         "argument 'counts': expected a one-dimensional 'ndarray' of integers or a list of non-negative integers, "
         "got 'list' whose item 0 is 'float'"),
        (dict(data=[{"x": 1}], energies=np.array([[1.0]])), TypeError,
         "argument 'energies': expected a one-dimensional 'ndarray' of integers or floats, or a list of numbers, "
         "got 'ndarray' of dtype float64 and shape (1, 1)"),
    ]
    for kwargs, error, message in cases:
        with pytest.raises(error) as info:
            from_dicts(env=env, **kwargs)
        assert str(info.value) == message


def test_from_arrays_reads_any_layout(xyz):
    env, x, n, r, s = xyz
    ~x
    data = np.array([[1.0, 7.0, 0.5, -1.0], [0.0, -2.0, 1.5, 1.0]])
    expected = "[[1, 7, 0.5, -1], [0, -2, 1.5, 1]]"
    def rows(sol):
        return str([list(row) for row in sol.samples.tolist()]).replace(".0,", ",").replace(".0]", "]")
    by_name = from_arrays(data[:, [2, 0, 3, 1]], variables=["r", x, "s", "n"], env=env, counts=[2, 3])
    assert by_name.variable_names == ["x", "n", "r", "s"]
    assert by_name.samples.tolist() == [[1, 7, 0.5, -1], [0, -2, 1.5, 1]]
    reversed_view = data[::-1, ::-1][::-1, ::-1]
    fortran = np.asfortranarray(data)
    wide = np.zeros((2, 8))
    wide[:, ::2] = data
    for array in (fortran, wide[:, ::2], reversed_view):
        assert from_arrays(array, variables=["x", "n", "r", "s"], env=env).samples.tolist() == by_name.samples.tolist()
    assert rows(by_name) == expected


@pytest.mark.parametrize("make", [
    lambda rows: np.array(rows, dtype=np.int8),
    lambda rows: np.array(rows, dtype=np.uint16),
    lambda rows: np.array(rows, dtype=np.float32),
    lambda rows: np.asfortranarray(np.array(rows, dtype=np.int32)),
    lambda rows: np.array(rows, dtype=np.dtype(">i8")),
    lambda rows: rows,
], ids=["int8", "uint16", "float32", "fortran-int32", "big-endian-int64", "list"])
def test_from_arrays_takes_any_number_dtype_and_lists(make):
    env = PyEnvironment()
    for name in ("a", "b", "c"):
        PyVariable(name, B, env=env)
    rows = [[1, 0, 1], [0, 0, 1], [1, 0, 1]]
    sol = from_arrays(make(rows), env=env, counts=np.array([1, 2, 3], dtype=np.int32),
                      energies=np.array([-1, 0, -1], dtype=np.int16))
    assert sol.samples.tolist() == [[1, 0, 1], [0, 0, 1]]
    assert list(sol.counts) == [4, 2] and list(sol.raw_energies) == [-1.0, 0.0]
    # A solution's own rows, names and counts read back as they are.
    again = from_arrays(sol.samples.tolist(), sol.variable_names, env=env, counts=sol.counts,
                        energies=sol.raw_energies)
    assert again == sol


TABLE = ("argument 'data': expected a two-dimensional 'ndarray' of integers or floats, or a list of lists of "
         "numbers, got ")


@pytest.mark.parametrize("data, variables, error, message", [
    (np.zeros(2), ["x", "n"], TypeError, TABLE + "'ndarray' of dtype float64 and shape (2,)"),
    (np.zeros((1, 2), dtype=np.complex64), ["x", "n"], TypeError,
     TABLE + "'ndarray' of dtype complex64 and shape (1, 2)"),
    ([[1.0, 2.0], [1.0]], ["x", "n"], TypeError, TABLE + "'list' whose rows 0 and 1 differ in length"),
    ({"x": 1.0}, ["x", "n"], TypeError, TABLE + "'dict'"),
    (np.zeros((1, 2)), None, _vx.PySampleUnexpectedVariableError, "sample contains unexpected variable: ~x"),
    (np.zeros((1, 3)), ["x", "n", "q"], _vx.PySampleUnexpectedVariableError,
     "sample contains unexpected variable: q"),
    (np.zeros((1, 2)), ["x", "n", "r"], ValueError, "data has 2 columns for 3 variables."),
    (np.zeros((1, 2)), ["x", "x"], ValueError, "variable 'x' is named twice."),
    (np.zeros((1, 2)), ["x", "n"], ValueError, "data gives no values for variable 'r'."),
    # No rows, and more columns than any buffer holds bytes: read without a
    # row width overflowing (which the sanitizer build reports).
    (np.zeros((0, 2**62), dtype=np.int8), ["x", "n"], ValueError,
     "data has 4611686018427387904 columns for 2 variables."),
])
def test_from_arrays_refusals(data, variables, error, message):
    env = PyEnvironment()
    x = PyVariable("x", B, env=env)
    ~x
    PyVariable("n", I, env=env)
    PyVariable("r", R, env=env)
    with pytest.raises(error) as info:
        from_arrays(data, variables=variables, env=env)
    assert str(info.value) == message


def test_from_counts_bit_orders(env):
    PyVariable("a", B, env=env)
    PyVariable("b", B, env=env)
    assert from_counts({"01": 3}, env=env).samples.tolist() == [[0, 1]]
    assert list(from_counts({"01": 3}, env=env).counts) == [3]
    assert from_counts({"01": 3}, env=env, bit_order="RTL").samples.tolist() == [[1, 0]]
    reordered = from_counts({"01": 1, "11": 2}, env=env, var_order=["b", "a"], energies=[0.5, 1.5])
    assert reordered.variable_names == ["a", "b"] and reordered.samples.tolist() == [[1, 0], [1, 1]]
    spins = PyEnvironment()
    PyVariable("a", S, env=spins)
    PyVariable("b", S, env=spins)
    assert from_counts({"01": 1}, env=spins).samples.tolist() == [[1, -1]]
    empty = from_counts({}, env=env)
    assert empty.variable_names == ["a", "b"] and len(empty) == 0


@pytest.mark.parametrize("data, kwargs, error, message", [
    ({}, dict(bit_order="ltr"), _vx.PyTranslationError, "translation error: `bit_order` must be 'RTL' or 'LTR'."),
    ({"01": 1, "0": 1}, {}, _vx.PySampleIncorrectLengthError,
     "sample incorrect length: sample at index '1' has an unexpected length"),
    ({"0a": 1}, {}, _vx.PyTranslationError, "translation error: unexpected char in bitstring."),
    ({"0": 1}, dict(var_order=["q"]), _vx.PyVariableNotExistingError, "variable does not exist: q"),
    ({"00": 1}, dict(var_order=["a", "a"]), ValueError, "variable 'a' is named twice."),
    ({"01": 1}, dict(energies=[1.0, 2.0]), ValueError, "energies length does not match number of samples."),
    ({"01": -1}, {}, OverflowError, None),
])
def test_from_counts_refusals(env, data, kwargs, error, message):
    PyVariable("a", B, env=env)
    PyVariable("b", B, env=env)
    with pytest.raises(error) as info:
        from_counts(data, env=env, **kwargs)
    if message is not None:
        assert str(info.value) == message


def test_from_counts_needs_binary_or_spin(env):
    PyVariable("a", B, env=env)
    PyVariable("n", I, env=env)
    with pytest.raises(_vx.PyTranslationError,
                       match="^translation error: solution contains reference to non-binary or non-spin variables.$"):
        from_counts({}, env=env)


def test_from_many(xyz):
    env = xyz[0]
    one = from_dict({"x": 1}, env=env, counts=2, energy=1.0)
    two = from_dict({"x": 1}, env=env, counts=3)
    merged = PySolution.from_many([one, two], None)
    assert list(merged.counts) == [5] and merged.raw_energies is None
    assert list(one.counts) == [2]
    empty = PySolution.from_many([], small_model(env))
    assert len(empty) == 0 and empty.sense == PySense.Min
    cases = [
        ([one, from_dict({"x": 1}, env=env, sense=PySense.Max)], "solutions with different sense cannot be merged."),
        ([one, from_dict({"x": 1, "n": 1}, env=env)], "solutions with different variables cannot be merged."),
    ]
    for solutions, message in cases:
        with pytest.raises(_vx.PyUnsupportedOperationError) as info:
            PySolution.from_many(solutions, None)
        assert str(info.value) == "unsupported operation: " + message
    model = small_model()
    evaluated = PySolution.from_many([from_dict({"x": 1, "n": 1}, model=model)], model)
    assert list(evaluated.obj_values) == [3.0]


def test_from_random(env, nothing_active):
    PyVariable("x", B, env=env)
    PyVariable("n", I, env=env)
    first = PySolution.from_random(100, 7, env, None, None)
    again = PySolution.from_random(100, 7, env, None, None)
    assert first.samples.tolist() == again.samples.tolist() and sum(first.counts) == 100
    coins = PyEnvironment()
    PyVariable("c", B, env=coins)
    flips = PySolution.from_random(100, None, coins, None, None)
    assert len(flips) <= 2 and sum(flips.counts) == 100 and flips.runtime is not None
    none = PySolution.from_random(0, None, env, None, PySense.Max)
    assert len(none) == 0 and none.sense == PySense.Max and none.variable_names == ["x", "n"]
    unbounded = PyEnvironment()
    PyVariable("u", R, PyBounds(PyUnbounded, PyUnbounded), env=unbounded)
    with pytest.raises(_vx.PyRandomSamplingError,
                       match="^random sampling failed due to: Non-finite range in uniform distribution$"):
        PySolution.from_random(1, 1, unbounded, None, None)
    with pytest.raises(OverflowError):
        PySolution.from_random(-1, None, env, None, None)


def test_builders_carry_their_text_signatures():
    assert [getattr(PySolution, name).__text_signature__ for name in
            ("from_dict", "from_dicts", "from_arrays", "from_counts", "from_many", "from_random")] == [
        "(data, env, model, timing, counts, sense, energy, tol)",
        "(data, env, model, timing, counts, sense, energies, tol)",
        "(data, variables, env, model, timing, counts, sense, energies, tol)",
        "(data, env, model, timing, sense, bit_order, energies, var_order)",
        "(solutions, model)",
        "(n_samples, seed, env, model, sense)",
    ]
