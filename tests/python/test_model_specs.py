"""PyModelSpecs and PyModelMetadata."""

import pytest

from vexa_model import PyCtype, PyModelMetadata, PyModelSpecs, PySense, PyVtype
from term_helpers import Carrier

NONE6 = (None,) * 6


def test_specs_fields_and_text():
    empty = PyModelSpecs(*NONE6)
    assert str(empty) == repr(empty) == (
        "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, "
        "max_constraint_degree=None, max_num_variables=None)"
    )
    assert [getattr(empty, f) for f in ("sense", "vtypes", "constraints", "max_degree", "max_constraint_degree",
                                        "max_num_variables")] == [None] * 6
    s = PyModelSpecs(PySense.Min, [PyVtype.Spin, PyVtype.Binary, PyVtype.Spin], [PyCtype.Inequality], 2, 1, 10)
    assert s.vtypes == [PyVtype.Binary, PyVtype.Spin]
    assert s.constraints == [PyCtype.Inequality, PyCtype.LessEqual, PyCtype.GreaterEqual]
    assert str(s) == (
        "ModelSpecs(sense=Minimize, vtype=Binary | Spin, constraints=Inequality | LessEqual | GreaterEqual, "
        "max_degree=2, max_constraint_degree=1, max_num_variables=10)"
    )
    no_types = PyModelSpecs(None, [], None, True, None, None)
    assert no_types.vtypes == [] and "vtype=, constraints=" in str(no_types) and no_types.max_degree == 1
    with pytest.raises(AttributeError):
        s.max_degree = 3
    assert s == s and s != PyModelSpecs(PySense.Min, [PyVtype.Binary, PyVtype.Spin], [PyCtype.Inequality], 2, 1, 10)


@pytest.mark.parametrize(
    "args,error,match",
    [
        ((None, PyVtype.Binary, None, None, None, None), TypeError, "^argument 'vtypes'"),
        ((None, "Binary", None, None, None, None), TypeError, "^argument 'vtypes'"),
        ((None, None, [PyVtype.Binary], None, None, None), TypeError, "^argument 'constraints'"),
        ((PyVtype.Binary, None, None, None, None, None), TypeError, "^argument 'sense'"),
        ((None, None, None, -1, None, None), OverflowError, None),
        ((None, None, None, 2**64, None, None), OverflowError, None),
        ((None, None, None, 2.0, None, None), TypeError, "^argument 'max_degree'"),
        ((None,) * 5, TypeError, None),
    ],
)
def test_specs_refused_arguments(args, error, match):
    with pytest.raises(error, match=match):
        PyModelSpecs(*args)


def test_specs_satisfies():
    def degree(n):
        return PyModelSpecs(None, None, None, n, None, None)

    assert degree(2).satisfies(degree(3)) and not degree(3).satisfies(degree(2))
    binary = PyModelSpecs(None, [PyVtype.Binary], None, None, None, None)
    both = PyModelSpecs(None, [PyVtype.Binary, PyVtype.Spin], None, None, None, None)
    assert binary.satisfies(both) and not both.satisfies(binary)
    assert PyModelSpecs(*NONE6).satisfies(PyModelSpecs(*NONE6)) and binary.satisfies(other=Carrier(_sp=binary))
    assert not PyModelSpecs(*NONE6).satisfies(PyModelSpecs(PySense.Max, None, None, None, None, None))
    with pytest.raises(TypeError, match=r"^argument 'other': Expected \(Py\)ModelSpecs$"):
        binary.satisfies(3)


def test_metadata_mapping():
    md = PyModelMetadata()
    assert str(md) == "{}" and len(md) == 0 and md.to_dict() == {}
    assert md["a"] is None and md.get_item("a") is None
    del md["a"]
    md.del_item("a")
    md["a"] = 1
    md["a"] = 2
    md.set_item(key="b", value="it's")
    assert len(md) == 2 and md["a"] == 2 and "b" in md and "c" not in md
    assert str(md) == repr(md) == "{'a': '2', 'b': 'it's'}"
    assert md.to_dict() == {"a": 2, "b": "it's"}
    for fail in (lambda: md.__setitem__(1, 2), lambda: 1 in md, lambda: md[1]):
        with pytest.raises(TypeError, match="^argument 'key'"):
            fail()

    class Sub(PyModelMetadata):
        pass

    assert type(Sub()) is Sub


def test_metadata_text_wraps_at_80_bytes():
    md = PyModelMetadata()
    md["long"] = "v" * 90
    assert str(md) == "{\n  'long': '" + "v" * 90 + "'}"
    md = PyModelMetadata()
    for key in "abcdefgh":
        md[key] = "x" * 10
    lines = str(md).split("\n")
    assert all(len(line) <= 80 for line in lines)
    assert lines[0].endswith("'d': 'xxxxxxxxxx',") and lines[1].startswith("  'e'")


@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_metadata_with_an_unprintable_value():
    class Bad:
        def __str__(self):
            raise ValueError("no")

    md = PyModelMetadata()
    md["k"] = Bad()
    assert str(md) == "{'k': '<unprintable Bad object>'}"


def test_method_docstrings_carry_their_signatures():
    from vexa_model import PyConstraint, PyConstraintCollection, PyModel

    expected = {
        PyConstraintCollection.add_constraints: "($self, constraints, name)",
        PyConstraintCollection.remove: "($self, key)",
        PyConstraintCollection.get: "($self, key)",
        PyConstraintCollection.items: "($self)",
        PyConstraintCollection.ctypes: "($self)",
        PyConstraintCollection.equal_contents: "($self, other)",
        PyConstraint.equal_contents: "($self, other)",
        PyModel.satisfies: "($self, specs)",
        PyModel.get_specs: "($self)",
        PyModel.substitute: "($self, target, replacement)",
        PyModel.equal_contents: "($self, other)",
        PyModel.deep_clone: "($self)",
        PyModelSpecs.satisfies: "($self, other)",
        PyModelMetadata.get_item: "($self, key)",
        PyModelMetadata.set_item: "($self, key, value)",
        PyModelMetadata.del_item: "($self, key)",
        PyModelMetadata.to_dict: "($self)",
    }
    assert [f.__text_signature__ for f in expected] == list(expected.values())
    assert PyConstraintCollection.add_constraint.__text_signature__ == "($self, constr, name)"
    prose = PyConstraintCollection.add_constraint.__doc__
    assert prose.startswith("Add a constraint to the collection.\n\nParameters\n")
