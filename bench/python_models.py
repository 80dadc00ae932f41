"""Models from Python: adding 10^4 and 10^5 constraints of 10 terms each, and
add_variables of 10^5 and 10^6 variables.

Run by hand (`make bench`); prints workload, size, time per item and the ratio
of the per-item times between sizes.
"""

import time

from vexa_model import PyModel, PySense, PyVtype, quicksum

TERMS = 10
VARIABLES = 1000


def model_with_variables():
    m = PyModel("bench", PySense.Min, None)
    xs = list(m.add_variables("x", VARIABLES, PyVtype.Integer))
    return m, xs


def constraints_of(xs, n):
    return [quicksum(xs[(k * 7 + t * 97) % VARIABLES] for t in range(TERMS)) <= 1 for k in range(n)]


def timed(run) -> float:
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def build(n):
    _, xs = model_with_variables()
    return timed(lambda: constraints_of(xs, n))


def add_many(n):
    def run():
        m, xs = model_with_variables()
        cs = constraints_of(xs, n)
        start = time.perf_counter()
        m.add_constraints(cs, None)
        return time.perf_counter() - start

    return min(run() for _ in range(3))


def add_one_by_one(n):
    def run():
        m, xs = model_with_variables()
        cs = constraints_of(xs, n)
        start = time.perf_counter()
        for c in cs:
            m.add_constraint(c)
        return time.perf_counter() - start

    return min(run() for _ in range(3))


def add_variables(n):
    return timed(lambda: PyModel(None, PySense.Min, None).add_variables("x", n))


def main() -> None:
    print(f"{'workload':<36}{'size':>10}{'ns/item':>12}{'ratio':>8}")
    rows = [
        ("build x + ... <= 1 (10 terms)", build, (10**4, 10**5)),
        ("add_constraints(list)", add_many, (10**4, 10**5)),
        ("add_constraint one by one", add_one_by_one, (10**4, 10**5)),
        ("add_variables(name, n)", add_variables, (10**5, 10**6)),
    ]
    for label, run, sizes in rows:
        previous = None
        for n in sizes:
            per_item = run(n) / n * 1e9
            ratio = "" if previous is None else f"{per_item / previous:.2f}"
            print(f"{label:<36}{n:>10}{per_item:>12.0f}{ratio:>8}")
            previous = per_item


if __name__ == "__main__":
    main()
