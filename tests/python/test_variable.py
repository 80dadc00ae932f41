import pytest

from vexa_model import (
    PyBounds,
    PyEnvironment,
    PyNoActiveEnvironmentFoundError,
    PyUnbounded,
    PyUnsupportedOperationError,
    PyVariable,
    PyVariableCreationError,
    PyVariableExistsError,
    PyVariableNamesError,
    PyVtype,
)


@pytest.fixture
def env():
    return PyEnvironment()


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
