"""Creating variables from Python: time per variable for 10^5 and 10^6 variables.

Run by hand (`make bench`); prints workload, size, time per item and the ratio
of the per-item times between sizes.
"""

import time

from vexa_model import PyEnvironment, PyVariable, PyVtype


def create(n: int, vtype) -> float:
    env = PyEnvironment()
    names = [f"x{i}" for i in range(n)]
    start = time.perf_counter()
    for name in names:
        PyVariable(name, vtype, env=env)
    return time.perf_counter() - start


def main() -> None:
    print(f"{'workload':<28}{'size':>10}{'ns/item':>12}{'ratio':>8}")
    for label, vtype in (("PyVariable(binary)", PyVtype.Binary), ("PyVariable(real)", PyVtype.Real)):
        previous = None
        for n in (10**5, 10**6):
            per_item = create(n, vtype) / n * 1e9
            ratio = "" if previous is None else f"{per_item / previous:.2f}"
            print(f"{label:<28}{n:>10}{per_item:>12.0f}{ratio:>8}")
            previous = per_item


if __name__ == "__main__":
    main()
