"""QUBO matrices and binary quadratic model arrays, both ways, from Python.

Workloads: a dense model of 1000 binaries (about 5 * 10^5 pairs) and a sparse
one of 10^6 random pairs over 10^5 binaries. Each is timed as matrix/arrays
-> model (to_vx) and model -> matrix/arrays (from_vx); beside the BQM rows,
dimod's from_numpy_vectors / to_numpy_vectors on the same arrays when dimod
is installed; and BQM to_vx from int32, float32 and list forms. Run by hand
(`make bench`); prints workload, size, time per term and our time over
dimod's; the converted forms have a table of their own, whose ratio is their
time over that of the in-place arrays (below 1.0 is faster).
"""

import time

import numpy as np

from vexa_model import PyBqmTranslator, PyQuboTranslator, PyVtype

try:
    import dimod
except ImportError:  # the comparison is optional
    dimod = None


def best_of(work, repeat=3):
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = work()
        best = min(best, time.perf_counter() - start)
    return best, result


def dense_arrays(n, rng):
    matrix = rng.uniform(-1, 1, size=(n, n))
    rows, cols = np.triu_indices(n, 1)
    return matrix, rows.astype(np.uint64), cols.astype(np.uint64)


def sparse_arrays(terms, n, rng):
    rows = rng.integers(0, n, size=terms, dtype=np.uint64)
    cols = (rows + rng.integers(1, n, size=terms, dtype=np.uint64)) % np.uint64(n)
    return rng.uniform(-1, 1, size=n), rows, cols, rng.uniform(-1, 1, size=terms)


def row(label, size, seconds, terms, reference=None, width=10):
    per_term = seconds / terms * 1e9
    ratio = "" if reference is None else f"{seconds / reference:.2f}"
    print(f"{label:<40}{size:>10}{per_term:>12.1f}{ratio:>{width}}")


def bqm_rows(label, names, linear, rows, cols, quads):
    terms = len(quads)
    positions = np.arange(len(names), dtype=np.uint64)
    to_vx, model = best_of(
        lambda: PyBqmTranslator.to_vx(names, PyVtype.Binary, 0.0, linear, positions, quads, rows, cols, None)
    )
    from_vx, _ = best_of(lambda: PyBqmTranslator.from_vx(model))
    reference_in = reference_out = None
    if dimod is not None:
        reference_in, bqm = best_of(
            lambda: dimod.BinaryQuadraticModel.from_numpy_vectors(
                linear, (rows.astype(np.int64), cols.astype(np.int64), quads), 0.0, dimod.BINARY
            )
        )
        reference_out, _ = best_of(lambda: bqm.to_numpy_vectors())
        row(f"dimod from_numpy_vectors, {label}", terms, reference_in, terms)
        row(f"dimod to_numpy_vectors, {label}", terms, reference_out, terms)
    row(f"BQM to_vx, {label}", terms, to_vx, terms, reference_in)
    row(f"BQM from_vx, {label}", terms, from_vx, terms, reference_out)


def converted_rows(names, linear, rows, cols, quads):
    """to_vx of the sparse model from other forms than the engine's own: the
    int32 positions and float32 biases of other tools, and the lists from_vx
    returns; the ratio is to the uint64/float64 arrays read in place."""
    terms = len(quads)
    positions = np.arange(len(names), dtype=np.uint64)

    def to_vx(linear, positions, quads, rows, cols):
        return lambda: PyBqmTranslator.to_vx(names, PyVtype.Binary, 0.0, linear, positions, quads, rows, cols, None)

    in_place, model = best_of(to_vx(linear, positions, quads, rows, cols))
    int32, _ = best_of(to_vx(linear, positions.astype(np.int32), quads, rows.astype(np.int32), cols.astype(np.int32)))
    float32, _ = best_of(to_vx(linear.astype(np.float32), positions, quads.astype(np.float32), rows, cols))
    offset, linear_list, quads_list, rows_list, cols_list, _, _ = PyBqmTranslator.from_vx(model)
    lists, _ = best_of(to_vx(linear_list, list(range(len(names))), quads_list, rows_list, cols_list))
    print(f"\n{'workload':<40}{'terms':>10}{'ns/term':>12}{'vs in-place':>13}")
    row("BQM to_vx, sparse, int32 positions", terms, int32, terms, in_place, 13)
    row("BQM to_vx, sparse, float32 biases", terms, float32, terms, in_place, 13)
    row("BQM to_vx, sparse, from_vx's lists", terms, lists, terms, in_place, 13)


def main():
    rng = np.random.default_rng(1)
    print(f"{'workload':<40}{'terms':>10}{'ns/term':>12}{'vs dimod':>10}")

    n = 1000
    matrix, rows, cols = dense_arrays(n, rng)
    pairs = len(rows)
    to_vx, model = best_of(lambda: PyQuboTranslator.to_vx(matrix, None, None, None, None))
    from_vx, qubo = best_of(lambda: PyQuboTranslator.from_vx(model))
    read, _ = best_of(lambda: qubo.matrix)
    row("QUBO to_vx, dense", pairs, to_vx, pairs)
    row("QUBO from_vx, dense", pairs, from_vx, pairs)
    row("PyQubo.matrix, dense", pairs, read, pairs)

    names = [f"x_{i}" for i in range(n)]
    bqm_rows("dense", names, np.diag(matrix).copy(), rows, cols, (matrix + matrix.T)[np.triu_indices(n, 1)])

    n = 10**5
    linear, rows, cols, quads = sparse_arrays(10**6, n, rng)
    names = [f"x_{i}" for i in range(n)]
    bqm_rows("sparse", names, linear, rows, cols, quads)
    converted_rows(names, linear, rows, cols, quads)


if __name__ == "__main__":
    main()
