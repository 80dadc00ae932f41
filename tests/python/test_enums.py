import pytest

from vexa_model import (
    PyComparator,
    PyCtype,
    PySense,
    PyTranslationTarget,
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
