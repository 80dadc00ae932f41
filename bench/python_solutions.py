"""Building solutions from Python: the PySolution constructor on 10^4 and 10^5
dicts of 20 variables (binary keys by name, and the same through an
environment), time per sample and per value.

Run by hand (`make bench`); prints workload, size, time per item and the ratio
of the per-item times between sizes.
"""

import random
import time

from vexa_model import PyEnvironment, PySolution, PyVariable, PyVtype

VARIABLES = 20


def build(n: int, with_env: bool) -> float:
    rng = random.Random(5)
    names = [f"x{i}" for i in range(VARIABLES)]
    samples = [{name: rng.randint(0, 1) for name in names} for _ in range(n)]
    env = None
    vtypes = [PyVtype.Binary] * VARIABLES
    if with_env:
        env = PyEnvironment()
        for name in names:
            PyVariable(name, PyVtype.Binary, env=env)
        vtypes = None
    start = time.perf_counter()
    PySolution(samples, None, None, None, None, None, None, None, None, env, vtypes, None)
    return time.perf_counter() - start


def main() -> None:
    print(f"{'workload':<36}{'size':>10}{'ns/sample':>12}{'ns/value':>10}{'ratio':>8}")
    for label, with_env in (("PySolution(dicts, vtypes)", False), ("PySolution(dicts, env)", True)):
        previous = None
        for n in (10**4, 10**5):
            per_sample = min(build(n, with_env) for _ in range(3)) / n * 1e9
            ratio = "" if previous is None else f"{per_sample / previous:.2f}"
            print(f"{label:<36}{n:>10}{per_sample:>12.0f}{per_sample / VARIABLES:>10.0f}{ratio:>8}")
            previous = per_sample


if __name__ == "__main__":
    main()
