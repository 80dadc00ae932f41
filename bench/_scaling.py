"""Shared by the Python benchmarks that time one call at several sizes.

A workload is a function of the size n that prepares its input (not timed)
and returns (work, units): `work()` is the call to time, `units` what the
time is divided by (variables, terms, constraints). `print_rows` prints one
row per size: workload, size, total time, time per unit and the ratio of the
time per unit to that of the next smaller size, which `summary.py` reads
(linear work: a ratio near 1).

Times are the best of three runs; a run that takes more than a second is not
repeated, so that a slow call at the largest size stays bearable.
"""

import gc
import time

LABEL_WIDTH = 58


def best_time(prepare, n: int, repeat: int = 3) -> tuple[float, float]:
    """(best seconds, units) of the workload at size n."""
    best = float("inf")
    units = 1.0
    for _ in range(repeat):
        work, units = prepare(n)
        gc.collect()
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
        del work
        if best > 1.0:
            break
    return best, float(units)


def print_header(per_unit: str = "ns/unit") -> None:
    print(f"{'workload':<{LABEL_WIDTH}}{'size':>9}{'total ms':>11}{per_unit:>11}{'ratio':>8}", flush=True)


def print_rows(label: str, prepare, sizes) -> None:
    previous = None
    for n in sizes:
        seconds, units = best_time(prepare, n)
        per_unit = seconds / units * 1e9
        ratio = "" if previous is None else f"{per_unit / previous:.2f}"
        print(f"{label:<{LABEL_WIDTH}}{n:>9}{seconds * 1e3:>11.2f}{per_unit:>11.1f}{ratio:>8}", flush=True)
        previous = per_unit
