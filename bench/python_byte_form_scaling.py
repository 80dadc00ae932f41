"""The byte form of models from Python: storing, hashing and reading back.

Workloads:
- a quadratic model over 1000 binary variables holding n quadratic terms in
  all, the objective a quarter of them and three constraints the rest (every
  expression stays in the dense stored layout): encode(False), encode(),
  hash() and decode of the plain bytes, per term, at n = 10^4, 10^5 and
  10^6; for 10^6 also in MB/s of the plain bytes;
- hash() of a model of two variables, per call;
- encode(False) of a large sparse model (n integer variables, their sum as
  the objective and n constraints of 10 terms, about 11 n nonzeros) at
  n = 10^4, 10^5 and 3 * 10^5, per nonzero.

Run by hand (`make bench`); uses only the public Python API, so that the same
script times an earlier build as well.
"""

import os

# NumPy's BLAS threads would spin beside the timed calls after the models are built.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
from _scaling import best_time, print_header, print_rows  # noqa: E402

from vexa_model import PyModel, PyQuboTranslator, PySense, PyVtype, quicksum  # noqa: E402

VARIABLES = 1000
EXPRESSIONS = 4
QUADRATIC_SIZES = (10**4, 10**5, 10**6)
SPARSE_SIZES = (10**4, 10**5, 3 * 10**5)
TERMS = 10
HASH_CALLS = 20000

_models = {}


def quadratic_model(n):
    """n quadratic terms over VARIABLES binaries: an objective of n / 4 pairs
    and three constraints that are multiples of it."""
    if n not in _models:
        rng = np.random.default_rng(n)
        rows, cols = np.triu_indices(VARIABLES, 1)
        chosen = rng.permutation(len(rows))[: n // EXPRESSIONS]
        matrix = np.zeros((VARIABLES, VARIABLES))
        matrix[rows[chosen], cols[chosen]] = rng.uniform(-1.0, 1.0, len(chosen))
        m = PyQuboTranslator.to_vx(matrix, None, None, "bench", None)
        objective = m.objective
        for k in range(1, EXPRESSIONS):
            m.add_constraint((k + 1) * objective <= k)
        _models[n] = m
    return _models[n]


def sparse_model(n):
    if ("sparse", n) not in _models:
        m = PyModel("bench", PySense.Min, None)
        xs = list(m.add_variables("x", n, PyVtype.Integer))
        m.set_objective(quicksum(xs))
        m.add_constraints(
            [
                quicksum(float((k + t) % 9 + 1) * xs[(k * 7 + t * 97 + t * t * 13) % n] for t in range(TERMS)) <= 100
                for k in range(n)
            ],
            None,
        )
        _models[("sparse", n)] = m
    return _models[("sparse", n)]


def on_quadratic(call):
    def prepare(n):
        m = quadratic_model(n)
        return (lambda: call(m)), n

    return prepare


def decode_quadratic(n):
    stored = quadratic_model(n).encode(False)
    return (lambda: PyModel.decode(stored)), n


def small_hash(n):
    m = PyModel(None, PySense.Min, None)
    x = m.add_variable("x")
    y = m.add_variable("y", PyVtype.Integer, 0, 10)
    m.objective = 2 * x + 3 * x * y - 1

    def work():
        for _ in range(n):
            m.hash()

    return work, n


def sparse_encode(n):
    m = sparse_model(n)
    return (lambda: m.encode(False)), (TERMS + 1) * n


def throughput(label, call):
    """MB/s of the plain bytes of the largest quadratic model."""
    n = QUADRATIC_SIZES[-1]
    megabytes = len(quadratic_model(n).encode(False)) / 1e6
    seconds, _ = best_time(lambda size: (lambda: call(quadratic_model(size)), 1), n)
    print(f"{label:<40}{megabytes:>9.1f} MB{seconds * 1e3:>11.2f} ms{megabytes / seconds:>11.0f} MB/s", flush=True)


def main() -> None:
    print_header("ns/term")
    print_rows("quadratic model: encode(False)", on_quadratic(lambda m: m.encode(False)), QUADRATIC_SIZES)
    print_rows("quadratic model: encode()", on_quadratic(lambda m: m.encode()), QUADRATIC_SIZES)
    print_rows("quadratic model: hash()", on_quadratic(lambda m: m.hash()), QUADRATIC_SIZES)
    print_rows("quadratic model: decode(plain bytes)", decode_quadratic, QUADRATIC_SIZES)
    print()
    throughput("encode(False), 10^6 terms", lambda m: m.encode(False))
    throughput("encode(), 10^6 terms", lambda m: m.encode())
    throughput("hash(), 10^6 terms", lambda m: m.hash())
    stored = quadratic_model(QUADRATIC_SIZES[-1]).encode(False)
    throughput("decode(plain bytes), 10^6 terms", lambda m: PyModel.decode(stored))
    print()
    print_header("ns/call")
    print_rows("hash() of a model of 2 variables", small_hash, (HASH_CALLS,))
    print()
    print_header("ns/nonzero")
    print_rows("sparse model (10 terms a row): encode(False)", sparse_encode, SPARSE_SIZES)


if __name__ == "__main__":
    main()
