import math

import pytest

from vexa_model import (
    PyBounds,
    PyEnvironment,
    PyNoActiveEnvironmentFoundError,
    PySense,
    PyUnbounded,
    PyUnsupportedOperationError,
    PyVariable,
    PyVariableCreationError,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVtype,
)


def test_ids_properties_and_texts(env):
    x = PyVariable("x", PyVtype.Binary, env=env)
    n = PyVariable("n", PyVtype.Integer, env=env)
    r = PyVariable("r", PyVtype.Real, PyBounds(-1.5, 2), env=env)
    u = PyVariable("u", PyVtype.Real, PyBounds(PyUnbounded, PyUnbounded), env=env)
    s = PyVariable("s", PyVtype.Spin, env=env)
    assert [v.id for v in (x, n, r, u, s)] == [0, 1, 2, 3, 4]
    assert x.vtype == PyVtype.Binary and x.vtype is not PyVtype.Binary
    assert x.environment == env and x.environment is not env
    assert [str(v) for v in (x, n, r, u, s)] == [
        "x: Binary", "n: Integer(lower=0)", "r: Real(lower=-1.5, upper=2)", "u: Real", "s: Spin",
    ]
    assert repr(x) == f'Variable(name="x", vtype=Binary, id=0, env={env.id})'
    assert (x.bounds.lower, x.bounds.upper) == (0.0, 1.0)
    assert (s.bounds.lower, s.bounds.upper) == (-1.0, 1.0)
    assert (n.bounds.lower, n.bounds.upper) == (0.0, PyUnbounded)


def test_hash_depends_on_the_name_only(env):
    other = PyEnvironment()
    a = PyVariable("x", PyVtype.Binary, env=env)
    b = PyVariable("x", PyVtype.Real, env=other)
    assert hash(a) == hash(b)
    # SipHash-1-3 with zero keys over b"x\xff": the same in every process.
    assert hash(a) == hash(PyVariable("x", PyVtype.Spin, env=PyEnvironment()))


@pytest.mark.parametrize(
    "name,ok",
    [("", False), ("1x", False), ("x y", False), ("x-1", False), ("x~", False),
     ("x_1", True), ("a,b", True), ("f(2)", True)],
)
def test_name_rules(env, name, ok):
    if ok:
        assert PyVariable(name, PyVtype.Real, env=env).name == name
    else:
        with pytest.raises(PyVariableNamesError, match=f"^variable name '{name}' invalid: "):
            PyVariable(name, PyVtype.Real, env=env)
        assert env.num_variables == 0


def test_creation_errors_in_their_order(env):
    with pytest.raises(PyUnsupportedOperationError, match="cannot create an inverted binary variable directly"):
        PyVariable("1 bad", PyVtype.InvertedBinary)
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        PyVariable("x", PyVtype.Binary)
    PyVariable("x", PyVtype.Binary, env=env)
    with pytest.raises(PyVariableExistsError, match="^variable exists: x$"):
        PyVariable("x", PyVtype.Real, env=env)
    with pytest.raises(PyVariableCreationError, match="^invalid bounds: cannot set bounds for vtype Spin$"):
        PyVariable("s", PyVtype.Spin, PyBounds.spin(), env=env)
    with pytest.raises(PyVariableCreationError, match="^invalid bounds: Invalid lower bound for integer variable.$"):
        PyVariable("i", PyVtype.Integer, PyBounds(1.5), env=env)
    assert env.num_variables == 1


@pytest.mark.parametrize(
    "kwargs,message",
    [
        ({"name": 1, "vtype": PyVtype.Real}, "argument 'name': 'int' object cannot be cast as 'str'"),
        ({"name": "a", "vtype": 4}, "argument 'vtype': 'int' object cannot be cast as 'PyVtype'"),
        ({"name": "a", "vtype": PyVtype.Real, "bounds": 1}, "argument 'bounds': Expected (Py)Bounds"),
        ({"name": "a", "vtype": PyVtype.Real, "env": 1}, "argument 'env': Expected (Py)Environment"),
    ],
)
def test_argument_errors(kwargs, message):
    with pytest.raises(TypeError) as raised:
        PyVariable(**kwargs)
    assert str(raised.value) == message


def test_attribute_fallback_accepts_one_level(env):
    class Wrap:
        def __init__(self, **attrs):
            self.__dict__.update(attrs)

    v = PyVariable("a", PyVtype.Real, Wrap(_b=PyBounds(1, 2)), Wrap(_env=env))
    assert v.bounds == PyBounds(1, 2)
    with pytest.raises(TypeError, match="Expected \\(Py\\)Environment"):
        PyVariable("b", PyVtype.Real, env=Wrap(_env=Wrap(_env=env)))

    class Raises:
        @property
        def _env(self):
            raise ValueError("no")

    with pytest.raises(TypeError) as raised:
        PyVariable("c", PyVtype.Real, env=Raises())
    assert raised.value.__cause__ is None


def test_none_means_omitted(env):
    with env:
        v = PyVariable("a", PyVtype.Integer, None, None)
    assert v.environment == env


# --- Variables: names, hashes, bounds, inversion ------------------------------------------


BINARY, SPIN, INTEGER, REAL = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
START = "must start with an alphabetic character."
OTHER = "must only contain alphanumeric characters, '_', ',', ')' or '('"


@pytest.mark.parametrize(
    "name,reason",
    [("_x", START), ("é", START), ("9", START), ("x.y", OTHER), ("xé", OTHER), ("a b", OTHER),
     ("Z9", None), ("a(b,c)", None), ("x,", None), ("A_(1)", None)],
)
def test_name_rules_and_their_reasons(env, name, reason):
    if reason is None:
        assert PyVariable(name, REAL, env=env).name == name
        return
    with pytest.raises(PyVariableNamesError) as raised:
        PyVariable(name, REAL, env=env)
    assert str(raised.value) == f"variable name '{name}' invalid: {reason}"
    assert env.num_variables == 0


@pytest.mark.parametrize(
    "name,vtype,bounds,error,text",
    [
        ("a b", BINARY, None, PyVariableNamesError, f"variable name 'a b' invalid: {OTHER}"),
        ("x", BINARY, PyBounds(0, 1), PyVariableExistsError, "variable exists: x"),
        ("1x", BINARY, PyBounds(0, 1), PyVariableNamesError, f"variable name '1x' invalid: {START}"),
        ("y", INTEGER, PyBounds(0.5), PyVariableCreationError,
         "invalid bounds: Invalid lower bound for integer variable."),
    ],
    ids=["bad name before duplicate", "duplicate before bad bounds", "bad name before bad bounds", "bounds"],
)
def test_creation_checks_name_then_duplicate_then_bounds(env, name, vtype, bounds, error, text):
    PyVariable("x", BINARY, env=env)
    if name == "a b":
        PyVariable("a", BINARY, env=env)
    before = env.num_variables
    with pytest.raises(error) as raised:
        PyVariable(name, vtype, bounds, env=env)
    assert str(raised.value) == text
    assert env.num_variables == before


@pytest.mark.parametrize(
    "vtype,bounds,failing",
    [
        (INTEGER, (0, 2.5), "upper"),
        (INTEGER, (0.5, 2.5), "lower and upper"),
        (INTEGER, (0.5, PyUnbounded), "lower"),
        (INTEGER, (PyUnbounded, 2.5), "upper"),
        (INTEGER, (0, math.inf), "upper"),
        (INTEGER, (-math.inf, 0), "lower"),
        (INTEGER, (math.nan,), "lower"),
        (BINARY, (), "Binary"),
        (SPIN, (None, None), "Spin"),
    ],
)
def test_refused_bounds(env, vtype, bounds, failing):
    with pytest.raises(PyVariableCreationError) as raised:
        PyVariable("v", vtype, PyBounds(*bounds), env=env)
    if vtype == INTEGER:
        assert str(raised.value) == f"invalid bounds: Invalid {failing} bound for integer variable."
    else:
        assert str(raised.value) == f"invalid bounds: cannot set bounds for vtype {failing}"
    assert env.num_variables == 0


def test_binary_refuses_even_its_own_bounds_read_back(env):
    x = PyVariable("x", BINARY, env=env)
    with pytest.raises(PyVariableCreationError, match="^invalid bounds: cannot set bounds for vtype Binary$"):
        PyVariable("y", BINARY, x.bounds, env=env)


@pytest.mark.parametrize(
    "vtype,bounds,text",
    [
        (INTEGER, PyBounds(-3, 3), "v: Integer(lower=-3, upper=3)"),
        (INTEGER, PyBounds(), "v: Integer(lower=0)"),
        (INTEGER, PyBounds(upper=5), "v: Integer(lower=0, upper=5)"),
        (INTEGER, PyBounds(PyUnbounded, PyUnbounded), "v: Integer"),
        (REAL, PyBounds(5, 1), "v: Real(lower=5, upper=1)"),
        (REAL, PyBounds(PyUnbounded, 10), "v: Real(upper=10)"),
        (REAL, PyBounds(-0.0), "v: Real(lower=0)"),
        (REAL, PyBounds(math.nan, math.inf), "v: Real(lower=NaN, upper=inf)"),
        (REAL, PyBounds(-math.inf, 1e21), "v: Real(lower=-inf, upper=1000000000000000000000)"),
        (REAL, PyBounds(1e-6, 0.1), "v: Real(lower=0.000001, upper=0.1)"),
        (REAL, PyBounds(), "v: Real(lower=0)"),
        (REAL, PyBounds.integer(), "v: Real(lower=0)"),
        (SPIN, None, "v: Spin"),
    ],
)
def test_printed_variable_line(env, vtype, bounds, text):
    v = PyVariable("v", vtype, bounds, env=env)
    assert str(v) == text
    assert repr(v) == f'Variable(name="v", vtype={text[3:].split("(")[0]}, id=0, env={env.id})'


@pytest.mark.parametrize(
    "vtype,lower,upper",
    [(BINARY, 0.0, 1.0), (SPIN, -1.0, 1.0), (INTEGER, 0.0, PyUnbounded), (REAL, 0.0, PyUnbounded)],
)
def test_default_bounds_by_type(env, vtype, lower, upper):
    bounds = PyVariable("v", vtype, env=env).bounds
    assert bounds.lower == lower
    assert bounds.upper == upper if upper is not PyUnbounded else bounds.upper is PyUnbounded
    assert repr(bounds) == str(bounds)


def siphash13(data, k0=0, k1=0):
    """SipHash-1-3 (one compression and three finalisation rounds)."""
    mask = (1 << 64) - 1

    def rotl(x, b):
        return ((x << b) | (x >> (64 - b))) & mask

    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]

    def sip_round():
        v[0] = (v[0] + v[1]) & mask; v[1] = rotl(v[1], 13) ^ v[0]; v[0] = rotl(v[0], 32)  # noqa: E702
        v[2] = (v[2] + v[3]) & mask; v[3] = rotl(v[3], 16) ^ v[2]  # noqa: E702
        v[0] = (v[0] + v[3]) & mask; v[3] = rotl(v[3], 21) ^ v[0]  # noqa: E702
        v[2] = (v[2] + v[1]) & mask; v[1] = rotl(v[1], 17) ^ v[2]; v[2] = rotl(v[2], 32)  # noqa: E702

    whole = len(data) - len(data) % 8
    blocks = [int.from_bytes(data[i:i + 8], "little") for i in range(0, whole, 8)]
    blocks.append(((len(data) & 0xFF) << 56) | int.from_bytes(data[whole:], "little"))
    for m in blocks:
        v[3] ^= m
        sip_round()
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(3):
        sip_round()
    return v[0] ^ v[1] ^ v[2] ^ v[3]


@pytest.mark.parametrize("name", ["x", "abcdefg", "abcdefgh", "abcdefghijklmnopq", "a(b,c)"])
def test_hash_is_siphash13_of_the_name_and_a_terminator(env, name):
    expected = siphash13(name.encode() + b"\xff")
    expected -= (1 << 64) if expected >= 1 << 63 else 0
    assert hash(PyVariable(name, REAL, env=env)) == (-2 if expected == -1 else expected)


def test_properties_are_read_only_and_environment_is_new_each_time(env):
    x = PyVariable("x", BINARY, env=env)
    for name in ("id", "name", "vtype", "bounds", "environment"):
        with pytest.raises(AttributeError):
            setattr(x, name, None)
    assert x.environment is not x.environment
    assert x.environment.id == env.id == x.environment.id


@pytest.mark.parametrize(
    "args,message",
    [
        (("v", PySense.Min), "argument 'vtype': 'PySense' object cannot be cast as 'PyVtype'"),
        (("v", "Real"), "argument 'vtype': 'str' object cannot be cast as 'PyVtype'"),
        (("v", REAL, 1, 2), "argument 'bounds': Expected (Py)Bounds"),
        (("v", PyVtype.InvertedBinary, 1), "argument 'bounds': Expected (Py)Bounds"),
        (("v", PyVtype.InvertedBinary, None, 1), "argument 'env': Expected (Py)Environment"),
    ],
    ids=["other enum", "text", "bounds before env", "conversion before inversion check", "env"],
)
def test_arguments_are_converted_in_order_before_the_body(args, message):
    with pytest.raises(TypeError) as raised:
        PyVariable(*args)
    assert str(raised.value) == message


def test_an_inverted_binary_is_refused_before_the_environment_is_chosen(nothing_active):
    with pytest.raises(PyUnsupportedOperationError) as raised:
        PyVariable("~x", PyVtype.InvertedBinary)
    assert str(raised.value) == (
        "unsupported operation: cannot create an inverted binary variable directly. "
        "Use the '.inv` method or the '~' operator."
    )
