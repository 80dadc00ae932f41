import pytest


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
    assert lines[2].startswith("- variant Num (Num): TypeError: failed to extract field TextOrNum::Num.0, caused by TypeError: ")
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
