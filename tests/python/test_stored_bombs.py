"""Stored bytes that expand far beyond their size: decoding reads them as they decompress, so what it holds
is the object it builds and one piece of the payload, whatever the rest would expand to, and a list sent as
many small pieces costs what one piece would.

Each workload runs in a child process, whose peak resident memory is that of the decoding alone: the growth
of VmHWM over a call, reset through /proc/self/clear_refs (Linux) after the allocator has handed its free
pages back. Elsewhere the tests are skipped."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

MIB = 1024 * 1024

SUPPORT = r"""
import ctypes
import ctypes.util
import json
import sys
import time

from vexa_model import (PyConstraintCollection, PyDecodeError, PyEnvironment, PyExpression, PyModel,
                        PySolution)

BLOCK = 128 * 1024
libc = ctypes.CDLL(ctypes.util.find_library("c"))
env = PyEnvironment()
# Each reader with the envelope version that selects its layout.
READERS = {
    "environment": (lambda data: PyEnvironment.decode(data), 0),
    "expression": (lambda data: PyExpression.decode(data, env), 0),
    "collection": (lambda data: PyConstraintCollection.decode(data, env), 0),
    "model": (lambda data: PyModel.decode(data), 0),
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


def frame(head, byte, runs):
    # A zstd frame (no content size, a 128 KiB window): `head` in raw blocks,
    # then `runs` run-length blocks of 128 KiB of `byte`, four bytes each.
    blocks = [(0, head[at:at + BLOCK]) for at in range(0, len(head), BLOCK)] + [(1, bytes([byte]))] * runs
    out = bytearray(b"\x28\xb5\x2f\xfd\x00\x38")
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
    # KiB of resident memory the call took at its peak, and what it raised.
    libc.malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = resident_kib("VmRSS:")
    try:
        call()
        outcome = "read"
    except PyDecodeError as error:
        outcome = str(error)
    return resident_kib("VmHWM:") - before, outcome


peak_growth(lambda: PyModel.decode(stored(frame(b"", 0, 1), True, 0)))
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
        if growth > allowance:
            data = stored(bytes([byte]) * (runs * BLOCK), False, version)
            plain, plain_outcome = peak_growth(lambda: read(data))
            assert plain_outcome == outcome, (name, byte, outcome, plain_outcome)
        rows.append((name, byte, growth, plain, outcome))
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


@pytest.fixture
def linux_peaks():
    if not Path("/proc/self/clear_refs").exists():
        pytest.skip("peak resident memory is read from /proc/self")


def test_runs_of_every_byte_hold_one_piece_beyond_the_object_they_decode_to(linux_peaks, tmp_path):
    # 4 MiB from each run of 128 bytes of frame; the decompressor's state and one piece take well under
    # the allowance, a payload decompressed whole takes all of it and more.
    runs, allowance = 32, 2 * MIB // 1024
    groups = [("environment", "expression"), ("collection", "model"), ("solution", "solution v0")]
    rows = [row for out in run_children(RUNS, [(runs, allowance, *g) for g in groups], tmp_path) for row in out]
    assert len(rows) == 6 * 256
    beyond = [row[:4] for row in rows if row[2] > allowance and row[2] > row[3] + allowance]
    assert beyond == []
    outcomes = {(name, byte): outcome for name, byte, _, _, outcome in rows}
    # Refused at the first byte, or read to the end: "field 1 = varint 8" repeated is an environment
    # record of an undeclared field, an empty environment.
    assert outcomes["model", 0x00] == "decoding failed: failed to decode Protobuf message: invalid tag value: 0"
    assert outcomes["environment", 0x08] == "read"


DECLARED = SUPPORT + r"""
rows = []
runs = 512  # 64 MiB of zeros
for name, head, version in json.loads(sys.argv[1]):
    read, _ = READERS[name]
    for declared in (runs * BLOCK, 1 << 40):
        head_bytes = bytes.fromhex(head) + varint(declared)
        data = stored(frame(head_bytes, 0, runs), True, version)
        start = time.perf_counter()
        growth, outcome = peak_growth(lambda: read(data))
        rows.append((name, head, declared, growth, time.perf_counter() - start, outcome))
print(json.dumps(rows))
"""


def test_a_field_declaring_a_long_length_then_zeros_holds_one_piece(linux_peaks, tmp_path):
    # Each field's key, a length of 64 MiB (what follows) or of 2^40 bytes (more than follows), then
    # 64 MiB of zeros: fields whose contents are records, the nested timing among them, and fields that
    # the record does not declare, whose contents are skipped.
    fields = [
        ("model", "0A", 0), ("model", "12", 0), ("model", "1A", 0), ("model", "7A", 0),
        ("collection", "0A", 0), ("collection", "7A", 0),
        ("expression", "7A", 0), ("environment", "F201", 0),
        ("solution", "22", 1), ("solution", "7A", 1),
        ("solution v0", "72", 0), ("solution v0", "8201", 0), ("solution v0", "9A01", 0),
    ]
    (rows,) = run_children(DECLARED, [(json.dumps(fields),)], tmp_path)
    assert len(rows) == 2 * len(fields)
    for name, head, declared, growth, _, outcome in rows:
        assert growth < 2 * MIB // 1024, (name, head, declared, growth)
        # A length the stream does not hold is refused when the stream ends, as it is read from memory.
        if declared == 1 << 40:
            assert outcome.endswith("buffer underflow"), (name, head, outcome)


PIECES = SUPPORT + r"""
pieces = int(sys.argv[1])
rows = []
# A packed list field sent as `pieces` fields of one value each.
for name, piece, version in json.loads(sys.argv[2]):
    data = stored(bytes.fromhex(piece) * pieces, False, version)
    read, _ = READERS[name]
    start = time.perf_counter()
    _, outcome = peak_growth(lambda: read(data))
    rows.append((name, piece, time.perf_counter() - start, outcome))
print(json.dumps(rows))
"""


def test_a_list_sent_in_many_small_pieces_reads_in_time_linear_in_the_pieces(linux_peaks, tmp_path):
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
