"""Temporary expressions from Python: `1.5 * x` alone, and summed by quicksum.

Run by hand (`make bench`); prints workload, size, time per item, the ratio
of the per-item times between sizes (1.0 is linear scaling), and for `1.5 * x`
the bytes each temporary holds in the allocators while a list keeps it alive.
PyOptInterface's quicksum is timed beside ours when that package is installed.
"""

import ctypes
import gc
import time
import tracemalloc

from vexa_model import PyEnvironment, PyVariable, PyVtype, quicksum

try:
    import pyoptinterface as poi
except ImportError:
    poi = None

SIZES = (10**4, 10**5, 10**6)


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]


def c_heap_in_use():
    """Bytes of the C heap's small blocks in use (glibc), chunk headers included; None elsewhere."""
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    mallinfo2.restype = MallInfo2
    return mallinfo2().uordblks


def best_of(runs, fn):
    best = float("inf")
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def bytes_per_product(x, n):
    """What one `1.5 * x` kept alive costs the allocators: the Python object
    (traced by tracemalloc) and the engine's block (the C heap); the list
    holding them is made beforehand. None where the C heap cannot be read."""
    held = [None] * n
    gc.collect()
    heap_before = c_heap_in_use()
    if heap_before is None:
        return None
    tracemalloc.start()
    for i in range(n):
        held[i] = 1.5 * x
    python_bytes = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    heap_bytes = c_heap_in_use() - heap_before
    del held
    return (python_bytes + heap_bytes) / n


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
            memory = bytes_per_product(x, n) if label == "1.5 * x" and n == max(SIZES) else None
            memory = "" if memory is None else f"{memory:.0f}"
            print(f"{label:<28}{n:>10}{per_item:>10.0f}{ratio:>8}{memory:>12}")
            previous = per_item


if __name__ == "__main__":
    main()
