"""Decoding a large stored model, compressed and not, from Python.

The model: a dense QUBO objective over n binaries (about n^2 / 2 pairs; 10^6
pairs, a record of 10 MB, at n = 1415). Timed: PyModel.decode of the bytes
that encode() gives with compression (level 3) and without. Time per pair;
the ratio to the next smaller size (linear work: close to 1.0). Run by hand
(`make bench`, or directly with the package installed).
"""

import numpy as np

from _scaling import print_header, print_rows
from vexa_model import PyModel, PyQuboTranslator

SIZES = (500, 1000, 1415)


def decoding(compress):
    def prepare(n):
        matrix = np.random.default_rng(n).random((n, n))
        data = PyQuboTranslator.to_vx(matrix, None, None, None, None).encode(compress)
        return (lambda: PyModel.decode(data)), n * (n - 1) // 2 + n

    return prepare


def main() -> None:
    print_header("ns/pair")
    print_rows("PyModel.decode, dense QUBO, compressed", decoding(True), SIZES)
    print_rows("PyModel.decode, dense QUBO, uncompressed", decoding(False), SIZES)


if __name__ == "__main__":
    main()
