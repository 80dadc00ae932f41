import collections
import types

import pytest

from vexa_model import PyEnvironment, PyVariable, PyVtype


def test_union_error_lists_every_variant(testing):
    assert testing.text_or_number("a") == "a"
    assert testing.text_or_number(2) == 2.0
    with pytest.raises(TypeError) as raised:
        testing.text_or_number(None)
    lines = str(raised.value).splitlines()
    assert lines[0] == "argument 'value': failed to extract enum TextOrNum ('Text | Num')"
    assert lines[1] == (
        "- variant Text (Text): TypeError: failed to extract field TextOrNum::Text.0, "
        "caused by TypeError: 'NoneType' object cannot be cast as 'str'"
    )
    assert lines[2].startswith(
        "- variant Num (Num): TypeError: failed to extract field TextOrNum::Num.0, caused by TypeError: "
    )
    assert raised.value.__cause__ is None


@pytest.mark.parametrize(
    "value,error,message",
    [
        ("abc", TypeError, "argument 'values': Can't extract `str` to `Vec`"),
        ({1.0}, TypeError, "argument 'values': 'set' object cannot be cast as 'Sequence'"),
        ((x for x in [1.0]), TypeError, "argument 'values': 'generator' object cannot be cast as 'Sequence'"),
        ([1.0, "x"], TypeError, "argument 'values': must be real number, not str"),
    ],
)
def test_list_conversion_refusals(testing, value, error, message):
    with pytest.raises(error) as raised:
        testing.float_list(value)
    if message:
        assert str(raised.value) == message


def test_list_conversion_accepts_sequences(testing):
    import numpy as np

    assert testing.float_list((1, 2.5)) == 2
    assert testing.float_list(range(4)) == 4
    assert testing.float_list(np.arange(3.0)) == 3


@pytest.mark.parametrize(
    "value,error,message",
    [
        ([1, 2], TypeError, "argument 'value': 'list' object cannot be cast as 'tuple'"),
        (("a",), ValueError, "expected tuple of length 2, but got tuple of length 1"),
        (("a", 1.0, 2), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ],
)
def test_pair_conversion(testing, value, error, message):
    assert testing.text_float_pair(("a", 1)) == ("a", 1.0)
    with pytest.raises(error) as raised:
        testing.text_float_pair(value)
    assert str(raised.value) == message


def test_integers_and_bools(testing):
    assert testing.u32(2**32 - 1) == 2**32 - 1
    with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
        testing.u32(2**32)
    assert testing.boolean(True) is True
    import numpy as np

    assert testing.boolean(np.bool_(False)) is False
    with pytest.raises(TypeError):
        testing.boolean(1)


# --- Object arguments and shared conversions ----------------------------------------------


class Holder:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def wrappers_of(env):
    class ClassLevel:
        _env = env

    class Lookup:
        def __getattr__(self, name):
            if name == "_env":
                return env
            raise AttributeError(name)

    class Property:
        @property
        def _env(self):
            return env

    return [Holder(_env=env), ClassLevel(), Lookup(), Property()]


def refused_for(env):
    class Raises:
        @property
        def _env(self):
            raise ValueError("not now")

    class LookupFails:
        def __getattr__(self, name):
            raise KeyError(name)

    return [None, 5, Holder(_env=Holder(_env=env)), Holder(_env=5), Raises(), LookupFails(), Holder(_v=env)]


def test_environment_arguments_accept_one_level_of_wrapping():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    for wrapper in wrappers_of(env):
        assert env.equal_contents(wrapper)
        assert env == wrapper and not (env != wrapper)


def test_environment_arguments_refuse_everything_else_without_a_cause():
    env = PyEnvironment()
    for other in refused_for(env):
        with pytest.raises(TypeError) as raised:
            env.equal_contents(other)
        assert str(raised.value) == "argument 'other': Expected (Py)Environment"
        assert raised.value.__cause__ is None
        assert (env == other) is False and (env != other) is True


def test_cast_errors_name_the_qualified_type():
    class Local:
        pass

    with pytest.raises(TypeError) as raised:
        PyEnvironment().get_variable(Local())
    assert str(raised.value) == f"argument 'name': '{Local.__qualname__}' object cannot be cast as 'str'"


def test_text_arguments_take_str_subclasses_and_pass_encoding_errors_on():
    class Name(str):
        pass

    env = PyEnvironment()
    PyVariable(Name("x"), PyVtype.Real, env=env)
    assert Name("x") in env
    assert type(env.get_variable(Name("x")).name) is str
    for call in (lambda: env.get_variable("\ud800"), lambda: "\ud800" in env,
                 lambda: PyVariable("\ud800", PyVtype.Real, env=env)):
        with pytest.raises(UnicodeEncodeError):
            call()


def test_only_exact_type_errors_are_renamed_and_they_keep_their_cause(testing):
    cause = KeyError("k")

    class Chained:
        def __float__(self):
            raise TypeError("no float") from cause

    class NarrowTypeError(TypeError):
        pass

    class Narrow:
        def __float__(self):
            raise NarrowTypeError("narrow")

    class Wrong:
        def __float__(self):
            raise ValueError("wrong value")

    with pytest.raises(TypeError) as raised:
        testing.float_list([Chained()])
    assert type(raised.value) is TypeError and str(raised.value) == "argument 'values': no float"
    assert raised.value.__cause__ is cause
    with pytest.raises(NarrowTypeError, match="^narrow$"):
        testing.float_list([Narrow()])
    with pytest.raises(ValueError, match="^wrong value$"):
        testing.float_list([1.0, Wrong()])


def test_list_conversion_reads_sequences_through_iteration(testing):
    class NoLength:
        def __len__(self):
            raise ValueError("no length")

        def __getitem__(self, i):
            if i < 3:
                return float(i)
            raise IndexError(i)

    class Breaks:
        def __len__(self):
            return 5

        def __getitem__(self, i):
            if i == 1:
                raise KeyError("broken item")
            return 1.0

    class Text(str):
        pass

    assert testing.float_list(NoLength()) == 3
    with pytest.raises(KeyError):
        testing.float_list(Breaks())
    with pytest.raises(TypeError, match="^argument 'values': Can't extract `str` to `Vec`$"):
        testing.float_list(Text("ab"))
    with pytest.raises(TypeError, match="^argument 'values': 'dict' object cannot be cast as 'Sequence'$"):
        testing.float_list({"a": 1.0})


def test_dict_conversion(testing):
    class Sneaky(dict):
        def __iter__(self):
            raise RuntimeError("not used")

        def items(self):
            raise RuntimeError("not used")

    ordered = collections.OrderedDict([("z", 1), ("a", 2)])
    assert testing.convert_dict(ordered, lambda key: None) == [("z", 1.0), ("a", 2.0)]
    assert testing.convert_dict(Sneaky(q=1.5), lambda key: None) == [("q", 1.5)]
    with pytest.raises(TypeError, match="^argument 'value': 'mappingproxy' object cannot be cast as 'dict'$"):
        testing.convert_dict(types.MappingProxyType({"a": 1.0}), lambda key: None)

    data = {"a": 1.0, "b": 2.0}

    def replace_a(key):
        if key == "a":
            del data["a"]
            data["c"] = 3.0

    with pytest.raises(BaseException) as raised:
        testing.convert_dict(data, replace_a)
    assert not isinstance(raised.value, Exception)
    assert "dictionary keys changed during iteration" in str(raised.value)


def test_union_failure_lines_show_qualified_names_and_cause_chains(testing):
    class Unprintable(Exception):
        def __str__(self):
            raise RuntimeError("no text")

    class Outer(ValueError):
        pass

    class NoText:
        def __float__(self):
            raise Unprintable()

    class Chain:
        def __float__(self):
            raise Outer("outer") from KeyError("inner")

    prefix = "- variant Num (Num): TypeError: failed to extract field TextOrNum::Num.0, caused by "
    for value, tail in [
        (NoText(), f"{Unprintable.__qualname__}: <exception str() failed>"),
        (Chain(), f"{Outer.__qualname__}: outer, caused by KeyError: 'inner'"),
    ]:
        with pytest.raises(TypeError) as raised:
            testing.text_or_number(value)
        assert str(raised.value).splitlines()[2] == prefix + tail
