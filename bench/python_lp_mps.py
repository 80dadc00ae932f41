"""Reading and writing LP and MPS files with 10^6 nonzeros, beside highspy.

The LP file is generated as text (n / 10 variables, a third of them integer,
n / 10 constraints of 10 terms each, a linear objective over all variables);
the MPS file is what this library writes for the model read from it. Each
file is read and written by vexa_model and, when highspy is installed, by
HiGHS, and the table shows seconds, MB/s and the two times compared
(vexa_model / HiGHS: below 1 is faster here). Run by hand; not a test.
"""

import pathlib
import random
import tempfile
import time

from vexa_model import PyLpTranslator, PyMpsTranslator

try:
    import highspy
except ImportError:
    highspy = None

NONZEROS = 1_000_000


def lp_text(nonzeros):
    rng = random.Random(42)
    n = nonzeros // 10
    lines = ["Minimize", " obj: " + " + ".join(f"{rng.randint(1, 9)} x{i}" for i in range(n)), "Subject To"]
    for c in range(n):
        terms = " + ".join(f"{rng.uniform(0.5, 9.5):.4f} x{rng.randrange(n)}" for _ in range(10))
        lines.append(f" c{c}: {terms} {'<=' if c % 2 else '>='} {rng.uniform(1, 100):.3f}")
    lines.append("Bounds")
    lines += [f" 0 <= x{i} <= {10 if i % 3 == 0 else 2.5}" for i in range(n)]
    lines.append("Generals")
    lines += [f" x{i}" for i in range(0, n, 3)]
    lines.append("End")
    return "\n".join(lines) + "\n"


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def highs_time(action, path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    if action == "read":
        return timed(lambda: h.readModel(str(path)))
    h.readModel(str(path))
    return timed(lambda: h.writeModel(str(path.with_name("highs_" + path.name))))


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        lp_path = folder / "bench.lp"
        lp_path.write_text(lp_text(NONZEROS))
        model = PyLpTranslator.to_vx(lp_path)
        mps_path = folder / "bench.mps"
        PyMpsTranslator.from_vx(model, mps_path)
        rows = []
        for name, translator, path in (("LP", PyLpTranslator, lp_path), ("MPS", PyMpsTranslator, mps_path)):
            megabytes = path.stat().st_size / 1e6
            ours_read = timed(lambda: translator.to_vx(path))
            out = folder / ("out_" + path.name)
            ours_write = timed(lambda: translator.from_vx(model, out))
            for action, ours in (("read", ours_read), ("write", ours_write)):
                theirs = highs_time(action, path) if highspy else None
                rows.append((f"{name} {action}", megabytes, ours, theirs))
    print(f"{'workload':<10} {'MB':>6} {'vexa s':>8} {'vexa MB/s':>10} "
          f"{'HiGHS s':>8} {'HiGHS MB/s':>11} {'vs HiGHS':>8}")
    for workload, megabytes, ours, theirs in rows:
        their_text = (f"{theirs:8.2f} {megabytes / theirs:11.1f} {ours / theirs:8.2f}" if theirs
                      else f"{'-':>8} {'-':>11} {'-':>8}")
        print(f"{workload:<10} {megabytes:6.1f} {ours:8.2f} {megabytes / ours:10.1f} {their_text}")


if __name__ == "__main__":
    main()
