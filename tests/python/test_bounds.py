import pytest

from vexa_model import PyBounds, PyUnbounded, PyVexaModelError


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
