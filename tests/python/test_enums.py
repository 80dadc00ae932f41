import ctypes

import numpy as np
import pytest

from vexa_model import (
    PyBounds,
    PyComparator,
    PyCtype,
    PySense,
    PyTranslationTarget,
    PyUnbounded,
    PyValueSource,
    PyVexaModelError,
    PyVtype,
)


MEMBERS = {
    PyVtype: [("Binary", "binary"), ("InvertedBinary", "inverted_binary"), ("Spin", "spin"),
              ("Integer", "integer"), ("Real", "real")],
    PySense: [("Min", "min"), ("Max", "max")],
    PyCtype: [("Unconstrained", "unconstrained"), ("Equality", "equality"), ("Inequality", "inequality"),
              ("LessEqual", "less_equal"), ("GreaterEqual", "greater_equal")],
    PyComparator: [("Eq", "eq"), ("Le", "le"), ("Ge", "ge")],
    PyTranslationTarget: [("Qubo", "qubo"), ("Lp", "lp"), ("Mps", "mps"), ("Bqm", "bqm"), ("Cqm", "cqm")],
    PyValueSource: [("Raw", "raw"), ("Obj", "obj")],
}
KIND = {PyVtype: "vtype", PySense: "sense", PyCtype: "ctype", PyComparator: "comparator",
        PyTranslationTarget: "translation_target", PyValueSource: "value_source"}


@pytest.mark.parametrize("cls", list(MEMBERS))
def test_members_repr_int_and_tokens(cls):
    for number, (name, word) in enumerate(MEMBERS[cls]):
        member = getattr(cls, name)
        assert member is getattr(cls, name)
        assert isinstance(member, cls)
        assert repr(member) == str(member) == f"{cls.__name__}.{name}"
        assert int(member) == number
        token = member._to_capsule()
        assert token == f"builtins.capsule.{KIND[cls]}.{word}"
        assert token is not member._to_capsule()
        back = cls._from_capsule(capsule=token)
        assert type(back) is cls and back is not member and int(back) == number
        if cls is PyValueSource:
            assert back != member
        else:
            assert back == member


@pytest.mark.parametrize("cls", list(MEMBERS))
def test_class_rules(cls):
    assert cls.__module__ == "builtins" and cls.__doc__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        iter(cls)
    member = getattr(cls, MEMBERS[cls][0][0])
    with pytest.raises(AttributeError):
        member.name
    with pytest.raises(AttributeError):
        member.extra = 1


def test_comparisons_by_member_number():
    assert PyVtype.Spin == 2 and 2 == PyVtype.Spin and not (PyVtype.Spin != 2)
    assert PyVtype.InvertedBinary == True and PyVtype.Binary == False  # noqa: E712
    assert PyVtype.Spin != 2.0 and not (PyVtype.Spin == 2.0)
    assert PyVtype.Binary != PySense.Min and PyComparator.Le != PyCtype.Equality
    assert PyVtype.Spin != PyVtype.Real
    assert PyVtype.Binary != 2**64
    assert bool(PyVtype.Binary)
    with pytest.raises(TypeError):
        PyVtype.Binary < PyVtype.Spin
    with pytest.raises(TypeError):
        [1, 2, 3][PyVtype.Spin]


def test_hashing():
    with pytest.raises(TypeError):
        hash(PySense.Min)
    with pytest.raises(TypeError):
        {PyVtype.Binary}
    assert {PyValueSource.Raw: 1}[PyValueSource.Raw] == 1
    assert PyValueSource.Raw == PyValueSource.Raw and PyValueSource.Raw != 0


@pytest.mark.parametrize(
    "cls,text",
    [(PyVtype, "builtins.capsule.vtype.Spin"), (PyVtype, "builtins.capsule.vtype.spin "), (PyVtype, "Spin"),
     (PyVtype, "spin"), (PySense, "builtins.capsule.vtype.spin"), (PyCtype, "equality"), (PyVtype, "")],
)
def test_unknown_tokens(cls, text):
    with pytest.raises(PyVexaModelError) as raised:
        cls._from_capsule(text)
    assert type(raised.value) is PyVexaModelError
    assert str(raised.value) == f"internal VexaModel error: 'unknown {KIND[cls]} capsule: {text}'"


def test_token_argument_must_be_text():
    class Text(str):
        pass

    assert PyVtype._from_capsule(Text("builtins.capsule.vtype.real")) == PyVtype.Real
    assert PyVtype.Binary._from_capsule("builtins.capsule.vtype.real") == PyVtype.Real
    with pytest.raises(TypeError, match="^argument 'capsule': 'bytes' object cannot be cast as 'str'$"):
        PyVtype._from_capsule(b"builtins.capsule.vtype.real")
    with pytest.raises(UnicodeEncodeError):
        PyVtype._from_capsule("\ud800")


# --- Comparison and the number protocol ---------------------------------------------------


ENUMS = [PyVtype, PySense, PyCtype, PyComparator, PyTranslationTarget, PyValueSource]


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class OnlyInt:
    def __int__(self):
        return 2


class IndexFails:
    def __index__(self):
        raise ValueError("no index")


@pytest.mark.parametrize(
    "other,equal",
    [
        (np.int64(2), True),
        (Index(2), True),
        (OnlyInt(), False),
        (2**63, False),
        (-(2**63) - 1, False),
        ("2", False),
        (Index(2**70), False),
        (IndexFails(), False),
        (PyComparator.Ge, False),
        (PyVtype.Spin._from_capsule("builtins.capsule.vtype.spin"), True),
    ],
    ids=["numpy int", "__index__", "__int__ only", "2**63", "below int64", "text", "huge __index__",
         "failing __index__", "other enum", "token"],
)
def test_members_compare_through_the_index_protocol_only(other, equal):
    assert (PyVtype.Spin == other) is equal
    assert (PyVtype.Spin != other) is (not equal)
    assert bool(other == PyVtype.Spin) is equal


@pytest.mark.parametrize("cls", ENUMS[:5], ids=lambda c: c.__name__)
def test_members_are_unequal_to_none(cls):
    member = getattr(cls, next(name for name in vars(cls) if not name.startswith("_")))
    assert (member == None) is False  # noqa: E711
    assert (None == member) is False  # noqa: E711
    assert (member != None) is True  # noqa: E711
    assert member not in [None, -1]


@pytest.mark.parametrize(
    "compare",
    [
        lambda: PyVtype.Spin <= 2,
        lambda: 2 < PyVtype.Spin,
        lambda: PyVtype.Spin >= PyVtype.Spin,
        lambda: PyValueSource.Raw < PyValueSource.Obj,
        lambda: PySense.Max > Index(0),
    ],
)
def test_members_cannot_be_ordered(compare):
    with pytest.raises(TypeError):
        compare()


def test_members_have_no_number_protocol_beyond_int():
    assert int(PyValueSource.Obj) == 1
    assert format(PySense.Max, "") == "PySense.Max" and f"{PyCtype.LessEqual}" == "PyCtype.LessEqual"
    with pytest.raises(TypeError):
        format(PySense.Max, ">20")
    with pytest.raises(TypeError):
        float(PyVtype.Spin)
    with pytest.raises(TypeError):
        range(PyVtype.Spin)


@pytest.mark.parametrize("cls", ENUMS, ids=lambda c: c.__name__)
def test_class_attributes_are_set_in_number_order(cls):
    names = [name for name in vars(cls) if not name.startswith("_")]
    assert [int(getattr(cls, name)) for name in names] == list(range(len(names)))


# --- Tokens of every token class ----------------------------------------------------------


TOKEN_CLASSES = ENUMS + [PyUnbounded]
KIND = {PyVtype: "vtype", PySense: "sense", PyCtype: "ctype", PyComparator: "comparator",
        PyTranslationTarget: "translation_target", PyValueSource: "value_source", PyUnbounded: "unbounded"}


def a_capsule():
    """A plain capsule object as another native extension would hand one over."""
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    return new(1, b"other.extension", None)


def tokens_of(cls):
    if cls is PyUnbounded:
        return ["builtins.capsule.unbounded"]
    return [getattr(cls, name)._to_capsule() for name in vars(cls) if not name.startswith("_")]


@pytest.mark.parametrize("receiver", TOKEN_CLASSES, ids=lambda c: c.__name__)
def test_tokens_of_other_classes_are_refused(receiver):
    for cls in TOKEN_CLASSES:
        if cls is receiver:
            continue
        for token in tokens_of(cls):
            with pytest.raises(PyVexaModelError) as raised:
                receiver._from_capsule(token)
            assert str(raised.value) == f"internal VexaModel error: 'unknown {KIND[receiver]} capsule: {token}'"


@pytest.mark.parametrize("cls", TOKEN_CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize(
    "make,type_name",
    [(lambda: 5, "int"), (lambda: PyVtype.Spin, "PyVtype"), (a_capsule, "PyCapsule")],
    ids=["int", "member", "capsule"],
)
def test_token_readers_take_text_only(cls, make, type_name):
    with pytest.raises(TypeError) as raised:
        cls._from_capsule(make())
    assert str(raised.value) == f"argument 'capsule': '{type_name}' object cannot be cast as 'str'"


@pytest.mark.parametrize("cls", ENUMS, ids=lambda c: c.__name__)
def test_token_readers_refuse_none_through_the_text_conversion(cls):
    with pytest.raises(TypeError) as raised:
        cls._from_capsule(None)
    assert str(raised.value) == "argument 'capsule': 'NoneType' object cannot be cast as 'str'"


def test_unbounded_reader_refuses_none_through_the_text_conversion():
    with pytest.raises(TypeError) as raised:
        PyUnbounded._from_capsule(None)
    assert str(raised.value) == "argument 'capsule': 'NoneType' object cannot be cast as 'str'"


def test_unbounded_tokens_through_a_subclass():
    class Marker(PyUnbounded):
        pass

    made = Marker._from_capsule(capsule="builtins.capsule.unbounded")
    assert type(made) is PyUnbounded
    assert made._to_capsule() == "builtins.capsule.unbounded"
    assert PyBounds(made).lower is PyUnbounded
