"""Storing and hashing large models from Python, side by side with pickle of
the same PuLP problem and dimod's ConstrainedQuadraticModel files.

The model: n integer variables, the objective their sum, and n constraints
of 10 terms each (about 11 n nonzeros), for n = 10^4, 10^5 and 3 * 10^5.
Measured: encode() (compressed, level 3), decode() and hash(); for PuLP
pickle.dumps and pickle.loads of the equivalent problem; for dimod (when
installed) ConstrainedQuadraticModel.to_file and from_file. Each workload
prints its time and peak memory (both per nonzero), the ratio of the time per
nonzero to that of the next smaller size (linear work: close to 1.0), and for
ours our time over each peer's ("vs pulp", "vs dimod": below 1.0 means we are
faster).

Peak memory is the growth of the process's resident high-water mark over the
call (Linux: /proc/self/status, reset through /proc/self/clear_refs, after
glibc has given its free memory back, so that reused pages count too);
elsewhere it is left blank. It includes the call's result (the bytes, the
decoded model). Times are the best of three runs, or of one when a run takes
more than a second.

Run by hand (`make bench`, or directly with the package installed). Sizes can
be given on the command line: python_stored_models.py 10000 100000.
"""

import ctypes
import ctypes.util
import gc
import pickle
import sys
import time

from vexa_model import PyModel, PySense, PyVtype, quicksum

TERMS = 10
SIZES = (10**4, 10**5, 3 * 10**5)

try:
    import pulp
except ImportError:  # pragma: no cover - optional peer
    pulp = None
try:
    import dimod
except ImportError:  # pragma: no cover - optional peer
    dimod = None


def neighbours(k, n):
    return [(k * 7 + t * 97 + t * t * 13) % n for t in range(TERMS)]


def coefficient(k, t):
    return float((k + t) % 9 + 1)


def our_model(n):
    m = PyModel("bench", PySense.Min, None)
    xs = list(m.add_variables("x", n, PyVtype.Integer))
    m.set_objective(quicksum(xs))
    m.add_constraints(
        [quicksum(coefficient(k, t) * xs[j] for t, j in enumerate(neighbours(k, n))) <= 100 for k in range(n)], None
    )
    return m


def pulp_problem(n):
    prob = pulp.LpProblem("bench", pulp.LpMinimize)
    xs = [pulp.LpVariable(f"x{i}", cat=pulp.LpInteger) for i in range(n)]
    prob += pulp.lpSum(xs)
    for k in range(n):
        prob += pulp.LpAffineExpression([(xs[j], coefficient(k, t)) for t, j in enumerate(neighbours(k, n))]) <= 100
    return prob


def dimod_model(n):
    cqm = dimod.ConstrainedQuadraticModel()
    names = [f"x{i}" for i in range(n)]
    for name in names:
        cqm.add_variable("INTEGER", name, lower_bound=0, upper_bound=10**6)
    cqm.set_objective([(name, 1.0) for name in names])
    for k in range(n):
        terms = [(names[j], coefficient(k, t)) for t, j in enumerate(neighbours(k, n))]
        cqm.add_constraint_from_iterable(terms, "<=", rhs=100, label=f"c{k}")
    return cqm


def peak_supported():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


PEAK = peak_supported()


def release_free_memory():
    """Hands the allocator's free pages back, so that a call's allocations show
    as resident growth even where freed memory would have served them."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        libc.malloc_trim(0)
    except (OSError, AttributeError):
        pass


def resident():
    """(current, high-water mark) resident bytes."""
    values = {}
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                key, amount, _unit = line.split()
                values[key] = int(amount) * 1024
    return values["VmRSS:"], values["VmHWM:"]


def measure(run):
    """(seconds, peak bytes or None, result) of one call; the best time of
    three runs, the peak of the first."""
    best = float("inf")
    peak = None
    result = None
    for attempt in range(3):
        if attempt > 0 and best > 1.0:
            break
        result = None
        gc.collect()
        release_free_memory()
        if PEAK and attempt == 0:
            with open("/proc/self/clear_refs", "w") as f:
                f.write("5")
            before, _ = resident()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        if PEAK and attempt == 0:
            _, high = resident()
            peak = max(0, high - before)
    return best, peak, result


def rows_for(n):
    """(workload, seconds, peak) rows for size n."""
    rows = {}
    model = our_model(n)
    seconds, peak, data = measure(model.encode)
    rows["ours encode"] = (seconds, peak)
    rows["ours decode"] = measure(lambda: PyModel.decode(data))[:2]
    rows["ours hash()"] = measure(model.hash)[:2]
    stored = len(data)
    del model
    if pulp is not None:
        prob = pulp_problem(n)
        seconds, peak, pickled = measure(lambda: pickle.dumps(prob, protocol=pickle.HIGHEST_PROTOCOL))
        rows["pulp pickle.dumps"] = (seconds, peak)
        del prob
        rows["pulp pickle.loads"] = measure(lambda: pickle.loads(pickled))[:2]
        del pickled
    if dimod is not None:
        cqm = dimod_model(n)

        def to_file():
            f = cqm.to_file()
            f.seek(0)
            return f

        seconds, peak, stored_cqm = measure(to_file)
        rows["dimod to_file"] = (seconds, peak)
        del cqm

        def from_file():
            stored_cqm.seek(0)
            return dimod.ConstrainedQuadraticModel.from_file(stored_cqm)

        rows["dimod from_file"] = measure(from_file)[:2]
        del stored_cqm
    return rows, stored


PEERS = {
    "ours encode": ("pulp pickle.dumps", "dimod to_file"),
    "ours decode": ("pulp pickle.loads", "dimod from_file"),
    "ours hash()": ("pulp pickle.dumps", "dimod to_file"),
}


def main() -> None:
    sizes = tuple(int(a) for a in sys.argv[1:]) or SIZES
    print(f"peers: pulp {'absent' if pulp is None else pulp.__version__}, "
          f"dimod {'absent' if dimod is None else dimod.__version__}")
    table = {}
    for n in sizes:
        rows, stored = rows_for(n)
        table[n] = rows
        print(f"n = {n}: {TERMS * n + n} nonzeros, stored model {stored} bytes")
    header = (f"{'workload':<22}{'size':>8}{'ms':>10}{'ns/nz':>9}{'MB peak':>10}{'B/nz':>8}{'ratio':>8}"
              f"{'vs pulp':>9}{'vs dimod':>10}")
    print(header)
    labels = list(table[sizes[0]])
    for label in labels:
        previous = None
        for n in sizes:
            seconds, peak = table[n][label]
            nonzeros = TERMS * n + n
            per = seconds / nonzeros * 1e9
            ratio = "" if previous is None else f"{per / previous:.2f}"
            previous = per
            peak_mb = "" if peak is None else f"{peak / 1e6:.1f}"
            peak_nz = "" if peak is None else f"{peak / nonzeros:.1f}"
            vs = ["", ""]
            for i, peer in enumerate(PEERS.get(label, ())):
                if peer in table[n]:
                    # Three significant digits: a peer hundreds of times slower still shows.
                    vs[i] = f"{seconds / table[n][peer][0]:.3g}"
            print(f"{label:<22}{n:>8}{seconds * 1e3:>10.1f}{per:>9.0f}{peak_mb:>10}{peak_nz:>8}{ratio:>8}"
                  f"{vs[0]:>9}{vs[1]:>10}")


if __name__ == "__main__":
    main()
