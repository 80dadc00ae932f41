import fractions
import math

import numpy as np
import pytest

from vexa_model import PyBounds, PyUnbounded, PyVariable, PyVexaModelError, PyVtype


@pytest.mark.parametrize(
    "bounds,lower,upper,text,rep",
    [
        (PyBounds(), None, None, "Bounds(lower=None, upper=None)", "LazyBounds(lower=None, upper=None)"),
        (PyBounds(0, 10), 0.0, 10.0, "Bounds(lower=0, upper=10)", "LazyBounds(lower=0, upper=10)"),
        (PyBounds(upper=2.5), None, 2.5, "Bounds(lower=None, upper=2.5)", "LazyBounds(lower=None, upper=2.5)"),
        (PyBounds(None, PyUnbounded), None, PyUnbounded, "Bounds(lower=None, upper=Unbounded)", None),
        (PyBounds.real(), 0.0, PyUnbounded, "Bounds(lower=0, upper=Unbounded)", "Bounds(lower=0, upper=Unbounded)"),
        (PyBounds.integer(), 0.0, PyUnbounded, "Bounds(lower=0, upper=Unbounded)", None),
        (PyBounds.spin(), -1.0, 1.0, "Bounds(lower=-1, upper=1)", None),
        (PyBounds.binary(), 0.0, 1.0, "Bounds(lower=0, upper=1)", None),
        (PyBounds(True, 1e20), 1.0, 1e20, "Bounds(lower=1, upper=100000000000000000000)", None),
        (PyBounds(-0.0), -0.0, None, "Bounds(lower=-0, upper=None)", None),
    ],
)
def test_sides_and_texts(bounds, lower, upper, text, rep):
    assert bounds.lower == lower or bounds.lower is lower
    assert bounds.upper == upper or bounds.upper is upper
    assert str(bounds) == text
    if rep:
        assert repr(bounds) == rep


def test_unbounded_side_reads_as_the_class_object():
    b = PyBounds(None, PyUnbounded._from_capsule("builtins.capsule.unbounded"))
    assert b.upper is PyUnbounded and b.upper is b.upper


@pytest.mark.parametrize("bad", ["1", 10**400, object()])
def test_bad_sides(bad):
    with pytest.raises(PyVexaModelError, match="^Expected float, None, or 'Unbounded'$"):
        PyBounds(0, bad)


def test_subclass_object_is_not_the_marker_but_its_instances_are():
    class Sub(PyUnbounded):
        pass

    with pytest.raises(PyVexaModelError):
        PyBounds(Sub)
    with pytest.raises(PyVexaModelError, match="Unbounded cannot be instantiated directly"):
        Sub()
    with pytest.raises(PyVexaModelError, match="Unbounded cannot be instantiated directly"):
        PyUnbounded()


def test_equality():
    class Carrier:
        _b = PyBounds.binary()

    assert PyBounds(0, 1) == PyBounds.binary()
    assert PyBounds(0) != PyBounds.real()
    assert PyBounds(0, PyUnbounded) == PyBounds.real()
    nan = PyBounds(float("nan"))
    assert nan != nan and not (nan == nan)
    assert PyBounds(-0.0, 1) == PyBounds(0.0, 1)
    assert (PyBounds.binary() == 5) is False and (PyBounds.binary() != 5) is True
    assert PyBounds(0, 1) == Carrier()
    with pytest.raises(TypeError):
        PyBounds() < PyBounds()
    with pytest.raises(TypeError):
        hash(PyBounds())


def test_unbounded_marker_texts_and_token():
    inst = PyUnbounded._from_capsule("builtins.capsule.unbounded")
    assert type(inst) is PyUnbounded
    assert str(inst) == repr(inst) == "Unbounded"
    assert inst._to_capsule() == "builtins.capsule.unbounded"
    with pytest.raises(PyVexaModelError, match="unknown unbounded capsule: unbounded'$"):
        PyUnbounded._from_capsule("unbounded")


# --- Bound values -------------------------------------------------------------------------


BINARY, SPIN, INTEGER, REAL = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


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
