"""Compressed stored bytes are read as they decompress, a piece at a time: what decoding holds is the object
it builds and one piece of the payload, whatever the rest would expand to. Data whose record goes wrong is
refused as soon as those bytes arrive, a valid record of many repeated fields is read to its end, a list sent
as many small pieces costs what one piece would, and a large genuine record still reads back whole.

The bombs run in child processes, whose peak resident memory is that of the decoding alone: the growth of
VmHWM over a call, reset through /proc/self/clear_refs after the allocator has handed its free pages back.
Where /proc gives no such figure (not Linux), or AddressSanitizer holds freed memory back, only the outcomes
are checked."""

import json
import subprocess
import sys

import numpy as np

from vexa_model import PyModel, PyQuboTranslator, _vx

MIB = 1024 * 1024
# The zstd blocks of a frame made here.
BLOCK = 128 * 1024
# Under AddressSanitizer freed memory waits in quarantine, so peaks are not the decoder's own.
MEASURED = not getattr(getattr(_vx, "_testing", None), "sanitized", False)

SUPPORT = r"""
import ctypes
import ctypes.util
import json
import os
import sys
import time

from vexa_model import (PyConstraintCollection, PyDecodeError, PyEnvironment, PyExpression, PyModel, PySense,
                        PySolution, PyVtype)

BLOCK = 128 * 1024
PEAKS = os.path.exists("/proc/self/clear_refs")
libc = ctypes.CDLL(ctypes.util.find_library("c"))
env = PyEnvironment()
# Each reader with the envelope version that selects its layout.
READERS = {
    "environment": (lambda data: PyEnvironment.decode(data), 0),
    "environment v1": (lambda data: PyEnvironment.decode(data), 1),
    "expression": (lambda data: PyExpression.decode(data, env), 0),
    "expression v1": (lambda data: PyExpression.decode(data, env), 1),
    "collection": (lambda data: PyConstraintCollection.decode(data, env), 0),
    "collection v2": (lambda data: PyConstraintCollection.decode(data, env), 2),
    "model": (lambda data: PyModel.decode(data), 0),
    "model v2": (lambda data: PyModel.decode(data), 2),
    "solution": (lambda data: PySolution.decode(data), 1),
    "solution v0": (lambda data: PySolution.decode(data), 0),
}


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def field(key, contents):
    return key + varint(len(contents)) + contents


def stored(data, compressed, version):
    inner = (b"\x08\x01" if compressed else b"") + field(b"\x12", data)
    return (b"\x08" + bytes([version]) if version else b"") + field(b"\x12", inner)


def payload_of(stored_bytes):
    # The record inside an uncompressed stored form: field 2 of each envelope.
    for _ in range(2):
        at = 0
        while at < len(stored_bytes):
            key = stored_bytes[at]
            at += 1
            if key == 0x08:
                at += 1
            else:
                length = 0
                shift = 0
                while True:
                    byte = stored_bytes[at]
                    at += 1
                    length |= (byte & 0x7F) << shift
                    shift += 7
                    if byte < 0x80:
                        break
                stored_bytes = stored_bytes[at:at + length]
                break
    return stored_bytes


def frame(head, byte, runs, declared=False):
    # A zstd frame (a 128 KiB window; its content size when `declared`):
    # `head` in raw blocks, then `runs` run-length blocks of 128 KiB of
    # `byte`, four bytes each.
    blocks = [(0, head[at:at + BLOCK]) for at in range(0, len(head), BLOCK)] + [(1, bytes([byte]))] * runs
    out = bytearray(b"\x28\xb5\x2f\xfd" + (b"\xc0" if declared else b"\x00") + b"\x38")
    if declared:
        out += (len(head) + runs * BLOCK).to_bytes(8, "little")
    for i, (kind, data) in enumerate(blocks):
        size = BLOCK if kind else len(data)
        out += (size << 3 | kind << 1 | (i + 1 == len(blocks))).to_bytes(3, "little") + data
    return bytes(out)


def resident_kib(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])


def peak_growth(call):
    # KiB of resident memory the call took at its peak (None without /proc),
    # and what it raised.
    before = None
    if PEAKS:
        libc.malloc_trim(0)
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = resident_kib("VmRSS:")
    try:
        call()
        outcome = "read"
    except PyDecodeError as error:
        outcome = str(error)
    return (resident_kib("VmHWM:") - before if PEAKS else None), outcome


peak_growth(lambda: PyModel.decode(stored(frame(b"", 0, 1), True, 0)))
"""

# Zero runs, alone or after the head of a genuine record, given to every reader of stored bytes.
ZERO_RUNS = SUPPORT + r"""
RUNS = 2048  # 256 MiB of zeros from 8 KiB of frame
m = PyModel("m", PySense.Min, PyEnvironment())
x = m.add_variable("x")
y = m.add_variable("y", PyVtype.Integer, 0, 9)
m.objective = 2 * x + x * y
m.constraints.add_constraint(x + y <= 3, "c")
model_env = m.environment
solution = PySolution([{"x": 1, "n": 3}, {"x": 0, "n": -2}], [3, 1], None, [1.5, -0.75], None, None, None,
                      None, None, None, [PyVtype.Binary, PyVtype.Integer], None)
heads = {
    "model": payload_of(m.encode(False)),
    "environment": payload_of(model_env.encode(False)),
    "expression": payload_of(m.objective.encode(False)),
    "collection": payload_of(m.constraints.encode(False)),
    "solution": payload_of(solution.encode(False)),
}
readers = {
    "model": lambda data: PyModel.decode(data),
    "environment": lambda data: PyEnvironment.decode(data),
    "expression": lambda data: PyExpression.decode(data, model_env),
    "collection": lambda data: PyConstraintCollection.decode(data, model_env),
    "solution": lambda data: PySolution.decode(data),
}
cases = []
for kind, read in readers.items():
    for head in (b"", heads[kind]):
        for declared in (False, True):
            data = stored(frame(head, 0, RUNS, declared), True, 1 if kind == "solution" else 0)
            cases.append((f"{kind} head={len(head)} declared={declared}", read, data))
    if kind in ("expression", "collection"):
        # The environment given as stored bytes is read first.
        cls = PyExpression if kind == "expression" else PyConstraintCollection
        record = (m.objective if kind == "expression" else m.constraints).encode()
        for head in (b"", heads["environment"]):
            bomb = stored(frame(head, 0, RUNS), True, 0)
            cases.append((f"{kind} env head={len(head)}", lambda data, cls=cls, bomb=bomb: cls.decode(data, bomb),
                          record))
cases.append(("solution version 0", readers["solution"], stored(frame(b"", 0, RUNS), True, 0)))

growth_kib = 0
errors = {}
for label, read, data in cases:
    growth, errors[label] = peak_growth(lambda: read(data))
    growth_kib = max(growth_kib, growth or 0)
print(json.dumps({"growth_kib": growth_kib, "errors": errors}))
"""

# Runs of one byte value, the whole payload of a stored object: a run of most byte values is refused at its
# first field; a run of a value that makes a valid field (such as 0x08, "field 1 = varint 8") is a record of
# many repeated fields, read to its end. Its peak is compared with that of the same payload given
# uncompressed, which is the object the run decodes to, when it is more than `allowance`.
RUNS = SUPPORT + r"""
runs, allowance = int(sys.argv[1]), int(sys.argv[2])
rows = []
for name in sys.argv[3:]:
    read, version = READERS[name]
    for byte in range(256):
        data = stored(frame(b"", byte, runs), True, version)
        growth, outcome = peak_growth(lambda: read(data))
        plain = None
        if growth is not None and growth > allowance:
            data = stored(bytes([byte]) * (runs * BLOCK), False, version)
            plain, plain_outcome = peak_growth(lambda: read(data))
            assert plain_outcome == outcome, (name, byte, outcome, plain_outcome)
        rows.append((name, byte, growth, plain, outcome))
print(json.dumps(rows))
"""

# A field's key, after the keys and lengths of the fields that hold it (`head`, as varints), each of the lengths
# given, then `runs` blocks of zeros.
DECLARED = SUPPORT + r"""
runs, lengths = int(sys.argv[1]), json.loads(sys.argv[2])
rows = []
for name, head in json.loads(sys.argv[3]):
    read, version = READERS[name]
    for declared in lengths:
        data = stored(frame(b"".join(map(varint, head + [declared])), 0, runs), True, version)
        growth, outcome = peak_growth(lambda: read(data))
        rows.append((name, head, declared, growth, outcome))
print(json.dumps(rows))
"""

# Layout-0 solutions whose nested messages hold a length past their own end, then `runs` blocks of zeros:
# constraints (an OptBoolVec) holds a vector (a BoolVec) of check results (values, a list of flags).
NESTED = SUPPORT + r"""
runs = int(sys.argv[1])
zeros = runs * BLOCK
read, _ = READERS["solution v0"]


def constraints(contents, declared=None):
    return b"\x82\x01" + varint(len(contents) if declared is None else declared) + contents


values = b"\x0a" + varint(zeros)
long_values = b"\x0a" + varint(1 << 40)
heads = {
    # The vector's length passes the end of constraints, which holds its key and length only, and the
    # stream's end, or not.
    "vector past the stream": constraints(b"\x0a" + varint(1 << 40)) + values,
    "vector in the stream": constraints(b"\x0a" + varint(len(values) + zeros)) + values,
    # The values' length passes the end of the vector, which holds their key and length only, and the
    # stream's end; constraints ends with the stream.
    "values": constraints(b"\x0a" + varint(len(long_values)) + long_values, 2 + len(long_values) + zeros),
}
rows = {}
for label, head in heads.items():
    rows[label] = peak_growth(lambda: read(stored(frame(head, 0, runs), True, 0)))
print(json.dumps(rows))
"""

# A packed list field sent as `pieces` fields of one value each.
PIECES = SUPPORT + r"""
pieces = int(sys.argv[1])
rows = []
for name, piece, version in json.loads(sys.argv[2]):
    data = stored(bytes.fromhex(piece) * pieces, False, version)
    read, _ = READERS[name]
    start = time.perf_counter()
    _, outcome = peak_growth(lambda: read(data))
    rows.append((name, piece, time.perf_counter() - start, outcome))
print(json.dumps(rows))
"""


def run_children(script, argument_lists, tmp_path, timeout=120):
    # Away from the source tree, whose package folder would shadow the installed one.
    children = [subprocess.Popen([sys.executable, "-c", script, *map(str, arguments)], cwd=tmp_path,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for arguments in argument_lists]
    try:
        outputs = []
        for child in children:
            out, err = child.communicate(timeout=timeout)
            assert child.returncode == 0, err
            outputs.append(json.loads(out))
        return outputs
    finally:
        for child in children:
            child.kill()
            child.wait()


def test_zero_runs_are_refused_where_the_record_goes_wrong_holding_little_memory(tmp_path):
    (result,) = run_children(ZERO_RUNS, [()], tmp_path)
    refusal = "decoding failed: failed to decode Protobuf message: invalid tag value: 0"
    assert result["errors"] == {label: refusal for label in result["errors"]}
    assert len(result["errors"]) == 25
    # Each stream expands to 256 MiB; the decoder holds a few pieces of it.
    assert not MEASURED or result["growth_kib"] < 32 * 1024


def test_runs_of_every_byte_hold_one_piece_beyond_the_object_they_decode_to(tmp_path):
    # 4 MiB from each run of 128 bytes of frame; the decompressor's state and one piece take well under
    # the allowance, a payload decompressed whole takes all of it and more.
    runs, allowance = 32, 2 * MIB // 1024
    groups = [("environment", "expression"), ("collection", "model"), ("solution", "solution v0")]
    rows = [row for out in run_children(RUNS, [(runs, allowance, *g) for g in groups], tmp_path) for row in out]
    assert len(rows) == 6 * 256
    beyond = [row[:4] for row in rows if row[3] is not None and row[2] > row[3] + allowance]
    assert not MEASURED or beyond == []
    outcomes = {(name, byte): outcome for name, byte, _, _, outcome in rows}
    # Refused at the first byte, or read to the end: "field 1 = varint 8" repeated is an environment
    # record of an undeclared field, an empty environment.
    assert outcomes["model", 0x00] == "decoding failed: failed to decode Protobuf message: invalid tag value: 0"
    assert outcomes["environment", 0x08] == "read"


def key(tag):
    # The key of a length-delimited field.
    return tag << 3 | 2


def test_a_field_declaring_a_long_length_then_zeros_holds_one_piece(tmp_path):
    # Fields whose contents are records, the nested timing among them, and fields that the record does not
    # declare, whose contents are skipped.
    fields = [
        ("model", [key(1)]), ("model", [key(2)]), ("model", [key(3)]), ("model", [key(15)]),
        ("collection", [key(1)]), ("collection", [key(15)]),
        ("expression", [key(15)]), ("environment", [key(30)]),
        ("solution", [key(4)]), ("solution", [key(15)]),
        ("solution v0", [key(14)]), ("solution v0", [key(16)]), ("solution v0", [key(19)]),
    ]
    runs = 512
    (rows,) = run_children(DECLARED, [(runs, json.dumps([runs * BLOCK, 1 << 40]), json.dumps(fields))], tmp_path)
    assert len(rows) == 2 * len(fields)
    for name, head, declared, growth, outcome in rows:
        assert not MEASURED or growth is None or growth < 2 * MIB // 1024, (name, head, declared, growth)
        # A length the stream does not hold is refused when the stream ends, as it is read from memory.
        if declared == 1 << 40:
            assert outcome.endswith("buffer underflow"), (name, head, outcome)


def test_a_field_that_never_ends_holds_the_bytes_that_arrived_and_no_more(tmp_path):
    # Every field 1 to 20 of every reader declares 2^40 bytes, and so do lists, bytes and texts inside nested
    # records and messages that declare more; 32 MiB of zeros follow. Lists of 8-byte values, kept as they
    # arrive in vectors that double, would hold up to 16 times that.
    runs = 256
    longer = 1 << 41
    nested = [
        ("model", [key(1), longer, key(4)]),  # objective.linear
        ("model", [key(2), longer, key(2)]),  # constraints.rhsides
        ("model", [key(2), longer, key(4)]),  # constraints.names
        ("model", [key(3), longer, key(7)]),  # environment.binary_names
        ("model v2", [key(2), longer, key(1), longer, key(9)]),  # constraints.lhsides.quad_neighborhoods_len
        ("collection", [key(1), longer, key(7)]),  # lhsides.quad_neighborhoods
        ("solution", [key(4), longer, key(4)]),  # timing, an undeclared field
        ("solution v0", [key(16), 2 * longer, key(1), longer, key(1)]),  # constraints.vector.values
    ]
    names = ["environment", "environment v1", "expression", "expression v1", "collection", "collection v2",
             "model", "model v2", "solution", "solution v0"]
    groups = [[(name, [key(tag)]) for name in pair for tag in range(1, 21)] for pair in zip(names[::2], names[1::2])]
    groups[0] += nested
    rows = [row for out in run_children(DECLARED, [(runs, json.dumps([1 << 40]), json.dumps(g)) for g in groups],
                                        tmp_path) for row in out]
    assert len(rows) == 20 * len(names) + len(nested)
    zeros_kib = runs * BLOCK // 1024
    for name, head, _, growth, outcome in rows:
        assert outcome.endswith("buffer underflow") or "invalid wire type: LengthDelimited" in outcome, (
            name, head, outcome)
        # What decoding holds past the zeros that arrived: the decompressor's state and a piece or two.
        assert not MEASURED or growth is None or growth < zeros_kib + 2 * MIB // 1024, (name, head, growth)


def test_a_length_past_its_messages_end_is_refused_as_it_is_read_holding_little(tmp_path):
    (rows,) = run_children(NESTED, [(256,)], tmp_path)
    prefix = "decoding failed: failed to decode Protobuf message: "
    assert {label: outcome for label, (_, outcome) in rows.items()} == {
        "vector past the stream": prefix + "OptBoolVec.vector: SerSolution.constraints: buffer underflow",
        "vector in the stream": prefix + "SerSolution.constraints: delimited length exceeded",
        "values": prefix + "BoolVec.values: OptBoolVec.vector: SerSolution.constraints: buffer underflow",
    }
    for label, (growth, _) in rows.items():
        assert not MEASURED or growth is None or growth < 2 * MIB // 1024, (label, growth)


def test_a_list_sent_in_many_small_pieces_reads_in_time_linear_in_the_pieces(tmp_path):
    # 200000 pieces: copying the list at each piece would take minutes, reading them milliseconds.
    lists = [
        ("expression", "2208000000000000F03F", 0),  # linear, doubles
        ("expression", "120101", 0),  # active, flags
        ("expression", "320105", 0),  # quad_neighborhood_indices, ids
        ("collection", "1A0100", 0),  # comparators
        ("environment", "1A0105", 0),  # binary ids
        ("solution", "620103", 1),  # counts
        ("solution v0", "320103", 0),  # ints
    ]
    (rows,) = run_children(PIECES, [(200_000, json.dumps(lists))], tmp_path, timeout=60)
    assert len(rows) == len(lists)
    for name, piece, seconds, _ in rows:
        assert seconds < 1.0, (name, piece, seconds)


def test_a_large_compressed_record_reads_back_whole():
    # A dense QUBO: about 10^6 pairs, a record of 10 MB.
    matrix = np.random.default_rng(26).random((1415, 1415))
    model = PyQuboTranslator.to_vx(matrix, None, None, None, None)
    stored = model.encode()
    assert len(stored) > 5_000_000
    assert PyModel.decode(stored).hash() == model.hash()
