"""Stored form of environments and expressions: encode/serialize, decode/deserialize."""

import pytest

from vexa_model import (
    PyBounds,
    PyDecodeError,
    PyEnvironment,
    PyExpression,
    PyInternalPanicError,
    PyUnbounded,
    PyVariable,
    PyVtype,
)
from term_helpers import Carrier, make_vars, poly


@pytest.fixture
def env():
    e = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=e)
    PyVariable("n", PyVtype.Integer, PyBounds(-2, 5), env=e)
    PyVariable("r", PyVtype.Real, PyBounds(PyUnbounded, 1.5), env=e)
    PyVariable("s", PyVtype.Spin, env=e)
    return e


def test_encoding_options_give_the_expected_bytes(env):
    compressed = env.encode()
    assert env.encode(True, 3) == compressed == env.serialize() == env.encode(level=None)
    plain = env.encode(compress=False)
    assert env.encode(compress=None, level=99) == plain == env.encode(False, -7)
    # The plain record inside both envelopes, version 0 left out.
    assert plain[0] == 0x12 and plain[2] == 0x12
    assert env.encode(level=0) != plain


@pytest.mark.parametrize("data", ["compressed", "plain"])
@pytest.mark.parametrize("method", ["decode", "deserialize"])
def test_environments_come_back_with_new_ids(env, data, method):
    stored = env.encode() if data == "compressed" else env.encode(compress=False)
    back = getattr(PyEnvironment, method)(stored)
    assert type(back) is PyEnvironment
    assert back.num_variables == 4 and back.id > env.id
    assert back.equal_contents(env) and env.equal_contents(back)
    assert back != env
    assert back.get_variable("n").bounds.lower == -2
    # Called on an instance, decode ignores it.
    assert env.decode(stored).num_variables == 4 and env.num_variables == 4


def test_a_decoded_environment_is_not_active(env):
    stored = env.encode()
    with env:
        PyEnvironment.decode(stored)
        assert PyEnvironment._from_ctx() == env


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda e: e.encode(1), TypeError, "argument 'compress': 'int' object cannot be cast as 'bool'"),
        (lambda e: e.encode(True, 2.0), TypeError, "argument 'level'"),
        (lambda e: e.encode(True, 2**31), OverflowError, "out of range integral type conversion attempted"),
        (lambda e: e.encode(False, 2**31), OverflowError, "out of range integral type conversion attempted"),
        (lambda e: PyEnvironment.decode(bytearray(b"")), TypeError,
         "argument 'data': 'bytearray' object cannot be cast as 'bytes'"),
        (lambda e: PyEnvironment.decode(b"\x08\x02"), PyInternalPanicError, "internal panic: unkown version"),
        (lambda e: PyEnvironment.decode(b"\x12\x06\x08\x01\x12\x02\x00\x01"), OSError, "Unknown frame descriptor"),
        (lambda e: PyEnvironment.decode(b"\x12\x05\x12\x03\x3a\x01\xff"), PyDecodeError,
         "decoding failed: failed to decode Protobuf message: SerEnvironment.binary_names: "
         "invalid string value: data is not UTF-8 encoded"),
    ],
)
def test_environment_errors(env, call, error, message):
    with pytest.raises(error) as raised:
        call(env)
    assert message in str(raised.value)
    if error is OSError:
        assert not isinstance(raised.value, PyDecodeError)


def test_expressions_come_back_into_the_given_environment():
    v = make_vars(PyEnvironment(), "xyzia")
    e = 2 * v.x + 3 * v.x * v.y - v.x * v.y * v.z + 0.5 * v.i * v.a + 1.5
    for stored in (e.encode(), e.encode(compress=False), e.serialize(False, 1)):
        back = PyExpression.decode(stored, v.env)
        assert poly(back) == poly(e)
        assert back.environment == v.env
        assert poly(PyExpression.deserialize(stored, Carrier(_env=v.env))) == poly(e)
    assert e.encode() == e.encode(True, 3) == e.encode(level=None)
    assert e.encode(False) == e.encode(None, 99)


def test_an_expression_decoded_with_stored_environment_bytes_gets_a_new_environment():
    v = make_vars(PyEnvironment(), "xy")
    e = v.x - 4 * v.x * v.y
    back = PyExpression.decode(e.encode(), v.env.encode())
    assert back.environment != v.env
    assert back.environment.equal_contents(v.env)
    assert poly(back) == poly(e)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda e, env: e.encode(1), TypeError, "argument 'compress'"),
        (lambda e, env: e.encode(True, 2.5), TypeError, "argument 'level'"),
        (lambda e, env: PyExpression.decode(bytearray(e.encode()), env), TypeError, "argument 'data'"),
        (lambda e, env: PyExpression.decode(e.encode(), 5), TypeError,
         "argument 'env': failed to extract enum DecodeEnvData ('Env | Bytes')"),
        (lambda e, env: PyExpression.decode(b"\x08\x02", env), PyInternalPanicError, "unkown version"),
        (lambda e, env: PyExpression.decode(b"\x12\x04\x12\x02\x1a\x00", env), PyDecodeError,
         "SerExpression.offset: invalid wire type: LengthDelimited (expected SixtyFourBit)"),
        (lambda e, env: PyExpression.decode(e.encode(), b"\x12\x04\x08\x01\x12\x00"), OSError, "incomplete frame"),
    ],
)
def test_expression_errors(call, error, message):
    v = make_vars(PyEnvironment(), "xy")
    with pytest.raises(error) as raised:
        call(v.x * v.y, v.env)
    assert message in str(raised.value)
