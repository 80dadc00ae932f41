"""Compressed stored bytes are decompressed a piece at a time: data whose record
goes wrong is refused as soon as those bytes arrive, however far the rest would
expand, and a large genuine record still reads back whole."""

import json
import subprocess
import sys

import numpy as np

from vexa_model import PyModel, PyQuboTranslator

# Run in a child process, so that its peak resident memory is that of the
# decoding alone: zstd frames of run-length blocks of zeros, alone or after
# the head of a genuine record, given to every reader of stored bytes.
CHILD = r"""
import json
import resource

from vexa_model import (PyConstraintCollection, PyDecodeError, PyEnvironment, PyExpression, PyModel, PySense,
                        PySolution, PyVtype)

RUNS = 2048  # 256 MiB of zeros from 8 KiB of frame
BLOCK = 128 * 1024


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def field(key, contents):
    return bytes([key]) + varint(len(contents)) + contents


def payload_of(stored):
    # The record inside an uncompressed stored form: field 2 of each envelope.
    for _ in range(2):
        at = 0
        while at < len(stored):
            key = stored[at]
            at += 1
            if key == 0x08:
                at += 1
            else:
                length = 0
                shift = 0
                while True:
                    byte = stored[at]
                    at += 1
                    length |= (byte & 0x7F) << shift
                    shift += 7
                    if byte < 0x80:
                        break
                stored = stored[at:at + length]
                break
    return stored


def zero_runs_frame(head, declared):
    # Magic, frame header (content size of 8 bytes when declared; a 128 KiB
    # window), `head` as one raw block, then RUNS run-length blocks.
    frame = bytearray(b"\x28\xb5\x2f\xfd" + (b"\xc0" if declared else b"\x00") + b"\x38")
    if declared:
        frame += (len(head) + RUNS * BLOCK).to_bytes(8, "little")
    if head:
        frame += (len(head) << 3).to_bytes(3, "little") + head
    for i in range(RUNS):
        frame += (BLOCK << 3 | 1 << 1 | (i + 1 == RUNS)).to_bytes(3, "little") + b"\x00"
    return bytes(frame)


def stored(frame, version=0):
    inner = b"\x08\x01" + field(0x12, frame)
    return (b"\x08" + bytes([version]) if version else b"") + field(0x12, inner)


m = PyModel("m", PySense.Min, PyEnvironment())
x = m.add_variable("x")
y = m.add_variable("y", PyVtype.Integer, 0, 9)
m.objective = 2 * x + x * y
m.constraints.add_constraint(x + y <= 3, "c")
env = m.environment
solution = PySolution([{"x": 1, "n": 3}, {"x": 0, "n": -2}], [3, 1], None, [1.5, -0.75], None, None, None,
                      None, None, None, [PyVtype.Binary, PyVtype.Integer], None)
heads = {
    "model": payload_of(m.encode(False)),
    "environment": payload_of(env.encode(False)),
    "expression": payload_of(m.objective.encode(False)),
    "collection": payload_of(m.constraints.encode(False)),
    "solution": payload_of(solution.encode(False)),
}
env_bytes = env.encode()
readers = {
    "model": lambda data: PyModel.decode(data),
    "environment": lambda data: PyEnvironment.decode(data),
    "expression": lambda data: PyExpression.decode(data, env),
    "collection": lambda data: PyConstraintCollection.decode(data, env),
    "solution": lambda data: PySolution.decode(data),
}
cases = []
for kind, read in readers.items():
    for head in (b"", heads[kind]):
        for declared in (False, True):
            data = stored(zero_runs_frame(head, declared), 1 if kind == "solution" else 0)
            cases.append((f"{kind} head={len(head)} declared={declared}", read, data))
    if kind in ("expression", "collection"):
        # The environment given as stored bytes is read first.
        cls = PyExpression if kind == "expression" else PyConstraintCollection
        record = (m.objective if kind == "expression" else m.constraints).encode()
        for head in (b"", heads["environment"]):
            bomb = stored(zero_runs_frame(head, False))
            cases.append((f"{kind} env head={len(head)}", lambda data, cls=cls, bomb=bomb: cls.decode(data, bomb),
                          record))
cases.append(("solution version 0", readers["solution"], stored(zero_runs_frame(b"", False))))

before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
errors = {}
for label, read, data in cases:
    try:
        read(data)
        errors[label] = "no error"
    except PyDecodeError as error:
        errors[label] = str(error)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"growth_kib": after - before, "errors": errors}))
"""


def test_zero_runs_are_refused_where_the_record_goes_wrong_holding_little_memory(tmp_path):
    # Away from the source tree, whose package folder would shadow the installed one.
    out = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert out.returncode == 0, out.stderr
    result = json.loads(out.stdout)
    refusal = "decoding failed: failed to decode Protobuf message: invalid tag value: 0"
    assert result["errors"] == {label: refusal for label in result["errors"]}
    assert len(result["errors"]) == 25
    # Each stream expands to 256 MiB; the decoder holds a few pieces of it.
    assert result["growth_kib"] < 32 * 1024


def test_a_large_compressed_record_reads_back_whole():
    # A dense QUBO: about 10^6 pairs, a record of 10 MB.
    matrix = np.random.default_rng(26).random((1415, 1415))
    model = PyQuboTranslator.to_vx(matrix, None, None, None, None)
    stored = model.encode()
    assert len(stored) > 5_000_000
    assert PyModel.decode(stored).hash() == model.hash()
