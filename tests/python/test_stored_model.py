"""Stored form and content hash of models; stored form of constraint collections and solutions."""

import pytest

from vexa_model import (
    PyConstraintCollection,
    PyDecodeError,
    PyEnvironment,
    PyExpression,
    PyInternalPanicError,
    PyModel,
    PySense,
    PyVtype,
    quicksum,
)
from term_helpers import poly


def build(name="plan", sense=PySense.Min):
    m = PyModel(name, sense, PyEnvironment())
    x = m.add_variable("x")
    y = m.add_variable("y", PyVtype.Integer, 0, 10)
    z = m.add_variable("z", PyVtype.Real, None, 5.5)
    m.objective = 2 * x + 3 * x * y - 1
    m.constraints.add_constraint(x + y <= 4, "k1")
    m.constraints.add_constraint(y - z == 1, "k2")
    return m


def summary(m):
    return (m.name, m.sense, poly(m.objective),
            [(k, poly(c.lhs), c.rhs) for k, c in m.constraints])


@pytest.mark.parametrize("method", ["decode", "deserialize"])
@pytest.mark.parametrize("compress", [True, False, None])
def test_models_come_back_in_new_environments(method, compress):
    m = build()
    m._metadata["note"] = 1
    back = getattr(PyModel, method)(m.encode(compress))
    assert summary(back) == summary(m)
    assert back.environment.id != m.environment.id
    assert back.environment.equal_contents(m.environment)
    assert back._metadata.to_dict() == {}
    assert back.hash() == m.hash()


def test_encoding_options_and_errors():
    m = build()
    assert m.encode() == m.encode(True, 3) == m.serialize() == m.encode(level=None)
    assert m.encode(False) == m.encode(None, 99)
    with pytest.raises(TypeError, match="argument 'compress'"):
        m.encode(1)
    with pytest.raises(TypeError, match="argument 'level'"):
        m.encode(True, 2.5)
    with pytest.raises(TypeError, match="argument 'data'"):
        PyModel.decode(bytearray(m.encode()))
    with pytest.raises(PyDecodeError, match="^decoding failed: Matching variant not found$"):
        PyModel.decode(b"")
    with pytest.raises(PyInternalPanicError, match="unkown version"):
        PyModel.decode(b"\x08\x03")


def test_the_hash_follows_the_content():
    # The default model: CPython's hash() of its 8-byte length and 19-byte
    # record under PYTHONHASHSEED=0 (SipHash-1-3, zero key).
    assert PyModel(None, PySense.Min, PyEnvironment()).hash() == 11681817232003527292
    assert hash(PyModel(None, PySense.Min, PyEnvironment())) == 11681817232003527292 - 2**64
    m = build()
    assert m.hash() == build().hash() == m.deep_clone().hash()
    assert hash(m) == (m.hash() if m.hash() < 2**63 else m.hash() - 2**64)
    m._metadata["ignored"] = [1]
    assert m.hash() == build().hash()
    assert build("other").hash() != m.hash()
    assert build(sense=PySense.Max).hash() != m.hash()


def test_collections_come_back_into_the_given_environment():
    m = build()
    stored = m.constraints.encode()
    for env in (m.environment, m.environment.encode()):
        back = PyConstraintCollection.decode(stored, env)
        assert [(k, poly(c.lhs), c.rhs) for k, c in back] == [(k, poly(c.lhs), c.rhs) for k, c in m.constraints]
    assert m.constraints.encode(False) == m.constraints.serialize(None, 99)
    with pytest.raises(TypeError, match="argument 'env'"):
        PyConstraintCollection.decode(stored, 5)
    with pytest.raises(TypeError):
        PyConstraintCollection.decode(stored)


def spread(n=1500, terms=3):
    """n integer variables and n constraints over ids spread across the range:
    the layout-0 records would take about 9 bytes per id below each
    constraint's largest one."""
    m = PyModel("spread", PySense.Min, PyEnvironment())
    xs = list(m.add_variables("x", n, PyVtype.Integer))
    m.objective = quicksum(xs) + 0.5
    m.add_constraints([quicksum((t + 1) * xs[(k * 7 + t * 97) % n] for t in range(terms)) <= 4 for k in range(n)],
                      None)
    return m


def test_large_models_are_stored_and_hashed_sparsely():
    m = spread()
    plain = m.encode(False)
    assert plain[:2] == b"\x08\x02"  # version 2
    assert len(plain) < 100 * 1500
    for data in (plain, m.encode()):
        back = PyModel.decode(data)
        assert summary(back) == summary(m)
        assert back.hash() == m.hash()
    # The choice of form follows the content alone.
    again = spread()
    assert again.encode() == m.encode() and again.encode(False) == plain
    assert again.hash() == m.hash() == m.deep_clone().hash() == hash(m) % 2**64
    # Readers of versions 0 and 1 refuse version 2 rather than misread it.
    with pytest.raises(PyInternalPanicError, match="unkown version"):
        PyEnvironment.decode(plain)
    stored = m.constraints.encode(False)
    assert stored[:2] == b"\x08\x02"
    back = PyConstraintCollection.decode(stored, m.environment)
    assert [(k, poly(c.lhs), c.rhs) for k, c in back] == [(k, poly(c.lhs), c.rhs) for k, c in m.constraints]
    # A small model keeps version 0.
    assert spread(40).encode(False)[:1] == b"\x12"


def test_solutions_round_trip_at_version_one():
    from vexa_model import PySolution, PyTimer

    s = PySolution([{"x": 1, "n": 3, "r": 0.5}, {"x": 0, "n": -2, "r": 2.25}], [3, 1], None, [1.5, -0.75],
                   None, None, None, PyTimer.start().stop(), None, None,
                   [PyVtype.Binary, PyVtype.Integer, PyVtype.Real], None)
    for stored in (s.encode(), s.encode(False), s.serialize(None, 99), s.encode(True, -5)):
        back = PySolution.decode(stored)
        assert type(back) is PySolution
        assert back.variable_names == s.variable_names and list(back.counts) == [3, 1]
        assert list(back.obj_values) == [1.5, -0.75] and back.runtime is not None
        assert PySolution.deserialize(stored).variable_names == s.variable_names
    assert s.encode(False)[:2] == b"\x08\x01"  # version 1
    assert s.encode() == s.encode(True, 3) == s.encode(level=None)
    with pytest.raises(TypeError, match="^argument 'data': 'bytearray' object cannot be converted to 'PyBytes'$"):
        PySolution.decode(bytearray(b""))
    with pytest.raises(TypeError, match="argument 'compress'"):
        s.encode(1)
    with pytest.raises(OverflowError):
        s.encode(True, 2**31)
    # Empty bytes are an empty layout-0 record; layout 1 needs its sense.
    assert len(PySolution.decode(b"")) == 0
    with pytest.raises(PyDecodeError, match="^decoding failed: Matching variant not found$"):
        PySolution.decode(b"\x08\x01")
    with pytest.raises(OSError, match="Unknown frame descriptor"):
        PySolution.decode(b"\x08\x01\x12\x06\x08\x01\x12\x02\x00\x01")


def test_the_hash_is_the_same_in_other_processes():
    import os
    import subprocess
    import sys

    script = ("from vexa_model import PyEnvironment, PyModel, PySense, PyVtype\n"
              "m = PyModel('p', PySense.Min, PyEnvironment())\n"
              "x = m.add_variable('x'); y = m.add_variable('y', PyVtype.Integer, 0, 10)\n"
              "m.objective = 2 * x + 3 * x * y - 1\n"
              "m.add_constraint(x + y <= 4, 'k')\n"
              "print(m.hash())\n")
    seen = set()
    for seed in ("1", "2"):
        env = dict(os.environ, PYTHONHASHSEED=seed)
        seen.add(subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                                check=True, cwd=os.path.dirname(__file__)).stdout)
    m = PyModel("p", PySense.Min, PyEnvironment())
    x = m.add_variable("x")
    y = m.add_variable("y", PyVtype.Integer, 0, 10)
    m.objective = 2 * x + 3 * x * y - 1
    m.add_constraint(x + y <= 4, "k")
    assert seen == {f"{m.hash()}\n"}


def varint(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)


def payload(stored):
    """The record inside a plain version-0 envelope (both envelopes hold it as field 2)."""
    for _ in range(2):
        assert stored[0] == 0x12
        length, i = 0, 1
        while True:
            length |= (stored[i] & 0x7F) << (7 * (i - 1))
            i += 1
            if stored[i - 1] < 0x80:
                break
        stored = stored[i:i + length]
    return stored


def field(tag, data):
    return bytes([tag << 3 | 2]) + varint(len(data)) + data


def test_records_naming_ids_the_environment_does_not_hold_are_refused():
    m = PyModel("m", PySense.Min, PyEnvironment())
    x, y = m.add_variable("x"), m.add_variable("y")
    e = 2 * y + 3 * x * y + 1
    collection = PyConstraintCollection()
    collection.add_constraint(e <= 4, "k")
    stored_e, stored_collection, record_e = e.encode(), collection.encode(), payload(e.encode(False))
    # y (id 1) leaves the environment; e and the collection still name it.
    m.substitute(y, x + 0)
    env_before = m.environment.encode()
    refused = "^decoding failed: SerExpression: variable id 1 is not in the environment$"
    for decode in (
        lambda: PyExpression.decode(stored_e, m.environment),
        lambda: PyExpression.decode(stored_e, PyEnvironment()),
        lambda: PyConstraintCollection.decode(stored_collection, m.environment),
        lambda: PyModel.decode(field(1, record_e) + field(3, payload(m.environment.encode(False))) + field(5, b"Min")),
    ):
        with pytest.raises(PyDecodeError, match=refused):
            decode()
    assert m.environment.encode() == env_before
    # The ids the environment holds still decode.
    assert poly(PyExpression.decode((3 * x + 1).encode(), m.environment)) == {("x",): 3.0, (): 1.0}
