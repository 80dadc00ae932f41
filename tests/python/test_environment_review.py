"""A second look at environments (with the thread's active environment),
variables and bounds."""

import fractions
import gc
import math
import re
import threading

import numpy as np
import pytest

from vexa_model._vx import (
    PyBounds,
    PyEnvironment,
    PyMultipleActiveEnvironmentsError,
    PyNoActiveEnvironmentFoundError,
    PySense,
    PyUnbounded,
    PyUnsupportedOperationError,
    PyVariable,
    PyVariableCreationError,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVexaModelError,
    PyVtype,
)

BINARY, SPIN, INTEGER, REAL = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real
START = "must start with an alphabetic character."
OTHER = "must only contain alphanumeric characters, '_', ',', ')' or '('"


@pytest.fixture
def env():
    return PyEnvironment()


def env_with(*variables):
    """An environment holding (name, vtype, bounds) triples, added in order."""
    made = PyEnvironment()
    for name, vtype, bounds in variables:
        PyVariable(name, vtype, bounds, env=made)
    return made


@pytest.fixture
def nothing_active():
    yield
    PyEnvironment().__exit__(None, None, None)


# --- Environments --------------------------------------------------------------------


def test_environment_members_hand_out_new_objects(env):
    PyVariable("x", BINARY, env=env)
    assert re.fullmatch(r"<builtins.PyEnvironment object at 0x[0-9a-fA-F]+>", repr(env))
    assert env.get_variable("x") is not env.get_variable("x")
    assert env.variables() is not env.variables()
    assert env.variables()[0] is not env.variables()[0]
    assert type(env.id) is int and type(env.num_variables) is int


def test_not_equal_passes_on_errors_of_the_other_operand(env):
    class Fussy:
        __hash__ = None

        def __eq__(self, other):
            raise KeyError("fussy")

    for ours in (env, PyBounds()):
        with pytest.raises(KeyError):
            ours != Fussy()  # noqa: B015


def test_from_ctx_works_on_an_instance_and_gives_a_plain_environment(env, nothing_active):
    with env:
        found = PyEnvironment()._from_ctx()
    assert type(found) is PyEnvironment and found == env
    assert env.__exit__(_exc_type=None, _exc_value=None, _traceback=None) is None


@pytest.mark.parametrize(
    "left,right,forward,backward",
    [
        ([("x", INTEGER, None)], [("x", REAL, None)], False, False),
        ([("x", INTEGER, PyBounds(0, 5))], [("x", INTEGER, PyBounds(0, 6))], False, False),
        ([("x", INTEGER, PyBounds(0, 5))], [("x", INTEGER, None)], False, False),
        ([("x", REAL, PyBounds(0, math.inf))], [("x", REAL, PyBounds(0, PyUnbounded))], False, False),
        ([("x", REAL, PyBounds(-0.0))], [("x", REAL, PyBounds(0.0))], True, True),
        ([("x", REAL, PyBounds(math.nan))], [("x", REAL, PyBounds(math.nan))], False, False),
        ([("x", BINARY, None), ("y", REAL, None)], [("y", REAL, None), ("x", BINARY, None)], True, True),
        ([], [("x", BINARY, None)], True, False),
    ],
    ids=["vtype", "upper bound", "5 against unbounded", "inf against unbounded", "signed zero", "NaN bound",
         "insertion order", "empty"],
)
def test_equal_contents_compares_names_types_and_bounds_one_way(left, right, forward, backward):
    a, b = env_with(*left), env_with(*right)
    assert a.equal_contents(b) is forward
    assert b.equal_contents(a) is backward
    assert a != b


def test_an_inverted_partner_is_a_variable_of_the_environment(env):
    x = PyVariable("x", BINARY, env=env)
    PyVariable("y", BINARY, env=env)
    x.inv()
    assert env.num_variables == 3
    assert [v.name for v in env.variables()] == ["x", "y", "~x"]
    assert str(env) == f"Environment {env.id}\n  x, y, ~x"
    assert "~x" in env
    partner = env.get_variable("~x")
    assert partner.vtype == PyVtype.InvertedBinary and partner.id == 2
    assert str(partner) == "~x: InvertedBinary"
    assert (partner.bounds.lower, partner.bounds.upper) == (0.0, 1.0)
    # The partner counts in the one-way content test.
    plain = env_with(("x", BINARY, None), ("y", BINARY, None))
    assert plain.equal_contents(env) and not env.equal_contents(plain)


def test_each_thread_has_its_own_active_environment(nothing_active):
    main, other = PyEnvironment(), PyEnvironment()
    seen = {}

    def worker():
        with other:
            seen["worker"] = PyEnvironment._from_ctx().id
            main.__exit__(None, None, None)  # ends this thread's active environment only
            try:
                PyEnvironment._from_ctx()
            except PyNoActiveEnvironmentFoundError:
                seen["cleared"] = True
            seen["var"] = PyVariable("w", REAL, env=main).environment.id

    with main:
        thread = threading.Thread(target=worker)
        thread.start()
        thread.join()
        assert PyEnvironment._from_ctx().id == main.id
    assert seen == {"worker": other.id, "cleared": True, "var": main.id}


def test_exit_on_another_thread_leaves_this_thread_active(env, nothing_active):
    env.__enter__()
    thread = threading.Thread(target=lambda: env.__exit__(None, None, None))
    thread.start()
    thread.join()
    assert PyEnvironment._from_ctx() == env


def test_a_refused_enter_keeps_the_active_environment(env, nothing_active):
    other = PyEnvironment()
    with env:
        with pytest.raises(PyMultipleActiveEnvironmentsError):
            other.__enter__()
        assert PyEnvironment._from_ctx() == env
        assert PyVariable("x", BINARY).environment == env
    assert other.num_variables == 0


def test_the_active_slot_keeps_its_environment_alive(nothing_active):
    def enter_a_fresh_environment():
        fresh = PyEnvironment()
        fresh.__enter__()
        return fresh.id

    entered = enter_a_fresh_environment()
    gc.collect()
    assert PyEnvironment._from_ctx().id == entered
    assert PyVariable("x", REAL).environment.id == entered


# --- Variables ---------------------------------------------------------------------------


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


# --- Bounds -------------------------------------------------------------------------------


class Index:
    def __index__(self):
        return 7


class Floaty:
    def __float__(self):
        return 7.5


class FloatSub(float):
    pass


@pytest.mark.parametrize(
    "side,value",
    [(FloatSub(2.5), 2.5), (Index(), 7.0), (Floaty(), 7.5), (np.float32(0.5), 0.5), (np.int64(3), 3.0),
     (fractions.Fraction(1, 4), 0.25), (False, 0.0)],
    ids=["float subclass", "__index__", "__float__", "numpy float", "numpy int", "fraction", "bool"],
)
def test_sides_accept_whatever_converts_to_float(side, value):
    bounds = PyBounds(side, side)
    assert type(bounds.lower) is float and bounds.lower == value and bounds.upper == value


class FloatFails:
    def __float__(self):
        raise ZeroDivisionError("no float")


@pytest.mark.parametrize("bad", [1j, FloatFails(), [1.0], PyUnbounded._from_capsule], ids=["complex", "raising",
                                                                                           "list", "function"])
def test_sides_that_do_not_convert_raise_the_bounds_error(bad):
    for args in ((bad,), (0, bad)):
        with pytest.raises(PyVexaModelError) as raised:
            PyBounds(*args)
        assert str(raised.value) == "Expected float, None, or 'Unbounded'"
        assert raised.value.__cause__ is None


@pytest.mark.parametrize(
    "bounds,text",
    [
        (PyBounds(math.nan, -math.inf), "Bounds(lower=NaN, upper=-inf)"),
        (PyBounds(math.inf), "Bounds(lower=inf, upper=None)"),
        (PyBounds(1e-6, 0.1), "Bounds(lower=0.000001, upper=0.1)"),
        (PyBounds(1 / 3, -2.0), "Bounds(lower=0.3333333333333333, upper=-2)"),
        (PyBounds(5, 1), "Bounds(lower=5, upper=1)"),
        (PyBounds(2.5, 1e21), "Bounds(lower=2.5, upper=1000000000000000000000)"),
    ],
)
def test_lazy_bounds_texts(bounds, text):
    assert str(bounds) == text
    assert repr(bounds) == "Lazy" + text


@pytest.mark.parametrize(
    "given,text",
    [
        (PyBounds(-0.0), "Bounds(lower=0, upper=Unbounded)"),
        (PyBounds(2.5, 1e21), "Bounds(lower=2.5, upper=1000000000000000000000)"),
        (PyBounds(PyUnbounded, -0.0), "Bounds(lower=Unbounded, upper=0)"),
    ],
)
def test_concrete_bounds_texts(env, given, text):
    bounds = PyVariable("r", REAL, given, env=env).bounds
    assert str(bounds) == repr(bounds) == text
    assert repr(given).startswith("LazyBounds(")  # the given object is left as it was


def test_equality_reaches_one_level_into_wrappers():
    class Holder:
        def __init__(self, bounds):
            self._b = bounds

    assert PyBounds(0, 1) == Holder(PyBounds.binary())
    assert Holder(PyBounds.binary()) == PyBounds(0, 1)
    assert not (PyBounds(0, 1) != Holder(PyBounds(0, 1)))
    assert PyBounds(0, 1) != Holder(Holder(PyBounds(0, 1)))
    assert (PyBounds(0, 1) == Holder(5)) is False


def test_static_constructors(env):
    assert str(PyBounds().spin()) == "Bounds(lower=-1, upper=1)"
    assert PyBounds.binary() is not PyBounds.binary()
    for make in (PyBounds.integer, PyBounds.real, PyBounds.binary, PyBounds.spin):
        with pytest.raises(TypeError):
            make(1)
        # The bounds a variable of that type gets when none are given.
        vtype = {"integer": INTEGER, "real": REAL, "binary": BINARY, "spin": SPIN}[make.__name__]
        assert make() == PyVariable(make.__name__, vtype, env=env).bounds
