"""Temporary expressions from Python: `1.5 * x` alone, and summed by quicksum.

Run by hand (`make bench`); prints workload, size, time per item, the ratio
of the per-item times between sizes (1.0 is linear scaling), and for `1.5 * x`
the resident memory each temporary holds while a list keeps it alive (the
list's own pointer left out). PyOptInterface's quicksum is timed beside ours
when that package is installed.
"""

import gc
import time

from vexa_model import PyEnvironment, PyVariable, PyVtype, quicksum

try:
    import pyoptinterface as poi
except ImportError:
    poi = None

SIZES = (10**4, 10**5, 10**6)
PAGE = 4096


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def best_of(runs, fn):
    best = float("inf")
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def products(x, n):
    return [1.5 * x for _ in range(n)]


def bytes_per_product(x, n):
    gc.collect()
    before = resident_bytes()
    held = products(x, n)
    after = resident_bytes()
    per_item = (after - before) / n - 8  # the list's pointer
    del held
    return per_item


def main():
    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(max(SIZES))]
    cs = [float(i % 7 + 1) for i in range(max(SIZES))]
    x = xs[0]

    def product_loop(n):
        def run():
            for _ in range(n):
                1.5 * x

        return run

    def summed(n):
        return lambda: quicksum(cs[i] * xs[i] for i in range(n))

    def summed_in_env(n):
        def run():
            with env:
                quicksum(cs[i] * xs[i] for i in range(n))

        return run

    workloads = [
        ("1.5 * x", product_loop),
        ("quicksum(c[i] * x[i])", summed),
        ("same, inside `with env`", summed_in_env),
    ]
    if poi is not None:
        # Variable handles need no solver library behind them.
        pxs = [poi.VariableIndex(i) for i in range(max(SIZES))]

        def poi_summed(n):
            return lambda: poi.quicksum(cs[i] * pxs[i] for i in range(n))

        def poi_products(n):
            def run():
                for _ in range(n):
                    1.5 * pxs[0]

            return run

        workloads += [("PyOptInterface 1.5 * x", poi_products), ("PyOptInterface quicksum", poi_summed)]

    print(f"{'workload':<28}{'items':>10}{'ns/item':>10}{'ratio':>8}{'bytes/temp':>12}")
    for label, make in workloads:
        previous = None
        for n in SIZES:
            per_item = best_of(3, make(n)) / n * 1e9
            ratio = "" if previous is None else f"{per_item / previous:.2f}"
            memory = f"{bytes_per_product(x, n):.0f}" if label == "1.5 * x" and n == max(SIZES) else ""
            print(f"{label:<28}{n:>10}{per_item:>10.0f}{ratio:>8}{memory:>12}")
            previous = per_item


if __name__ == "__main__":
    main()
