"""Reading and writing LP and MPS files, beside highspy.

Two LP files at 10^5 and 10^6 constraint nonzeros: "bench" (n / 10
variables, a third of them integer, n / 10 constraints of 10 terms each, a
linear objective over all variables, as a writer lays them out) and "mixed"
(the same sizes written by hand, as it were: varied spacing, signs, exponents
and number forms, rows broken over lines, free, fixed and one-sided bounds);
and two quadratic objectives of n terms over n / 10 variables, a third of the
terms squares: "quad" (one bracket "[ ... ] / 2") and "brackets" (n / 4
brackets of 4 terms each).
Each LP file is read as text (the str given to `to_vx`) and as a file (its
path), and by HiGHS's `readModel`; the MPS file is what this library writes
for the bench model at 10^6, read and written by both. Every call is timed
alone, best of several runs, the runs of both libraries taken in turn in one
process; the table shows seconds, MB/s and the two times compared
(vexa_model / HiGHS: below 1 is faster here). Run by hand; not a test.
"""

import gc
import pathlib
import random
import tempfile
import time

from vexa_model import PyLpTranslator, PyMpsTranslator

try:
    import highspy
except ImportError:
    highspy = None

SIZES = (100_000, 1_000_000)
RUNS = {100_000: 9, 1_000_000: 5}


def bench_text(nonzeros):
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


def mixed_number(rng, low, high):
    value = rng.uniform(low, high)
    form = rng.randrange(6)
    if form == 0:
        return str(rng.randint(1, 99))
    if form == 1:
        return f"{value:.3e}"
    if form == 2:
        return f"{value:.2E}"
    if form == 3:
        return repr(value)
    if form == 4:
        return f"{value:.6g}"
    return f"{value:.1f}"


def mixed_text(nonzeros):
    rng = random.Random(7)
    n = nonzeros // 10
    names = [rng.choice(("x", "flow_", "y", "Stock", "z_long_name_")) + str(i) for i in range(n)]
    lines = ["\\ Problem name: mixed", "", "MAXIMIZE", " profit:"]
    row = []
    for i in range(n):
        sign = rng.choice(("+", "-", "+ ", "- ", "  +"))
        row.append(f"{sign}{mixed_number(rng, 0.01, 50)} {names[i]}")
        if len(row) == 8:
            lines.append(" " + " ".join(row))
            row = []
    lines += [" " + " ".join(row), "", "subject to"]
    for c in range(n):
        terms = []
        for k in range(10):
            sign = rng.choice(("+", "-", " + ", " - ", "+  ")) if k else rng.choice(("", "-", "- "))
            coefficient = mixed_number(rng, 0.001, 1e4)
            spacing = rng.choice((" ", " ", "  ", "   "))
            terms.append(f"{sign}{coefficient}{spacing}{names[rng.randrange(n)]}")
        op = rng.choice(("<=", ">=", "=", "<", ">"))
        rhs = mixed_number(rng, -1e3, 1e3)
        if c % 5 == 0:
            lines += [f" R{c}: " + " ".join(terms[:5]), "   " + " ".join(terms[5:]), f"   {op} {rhs}"]
        else:
            lines.append(f" R{c}:  {' '.join(terms)}  {op}  {rhs}")
    lines.append("Bounds")
    for i in range(n):
        form = i % 6
        name = names[i]
        if form == 0:
            lines.append(f" {name} free")
        elif form == 1:
            lines.append(f" {name} = {mixed_number(rng, -5, 5)}")
        elif form == 2:
            lines.append(f" -{mixed_number(rng, 0, 100)} <= {name} <= {mixed_number(rng, 100, 1e3)}")
        elif form == 3:
            lines.append(f"   {name} >= -1e+30")
        elif form == 4:
            lines.append(f" -inf <= {name} <= {mixed_number(rng, 1, 50)}")
    # Among the variables without a bounds line.
    lines.append("Generals")
    lines += [" " + " ".join(names[i] for i in range(k, min(k + 60, n), 12)) for k in range(5, n, 60)]
    lines.append("Binaries")
    lines += [" " + " ".join(names[i] for i in range(k, min(k + 60, n), 12)) for k in range(11, n, 60)]
    lines.append("End")
    return "\n".join(lines) + "\n"


def quadratic_terms(rng, count, n):
    terms = []
    for k in range(count):
        a = rng.randrange(n)
        if k % 3 == 0:
            terms.append(f"{rng.randint(1, 99)} x{a} ^ 2")
        else:
            terms.append(f"{rng.randint(1, 99)} x{a} * x{rng.randrange(n)}")
    return terms


def quadratic_text(nonzeros, brackets):
    rng = random.Random(11)
    n = nonzeros // 10
    terms = quadratic_terms(rng, nonzeros, n)
    if brackets:
        lines = [" + [ " + " + ".join(terms[k:k + 4]) + " ] / 2" for k in range(0, nonzeros, 4)]
    else:
        rows = [" + ".join(terms[k:k + 8]) for k in range(0, nonzeros, 8)]
        lines = ["  [ " + rows[0], *("   + " + row for row in rows[1:]), "  ] / 2"]
    return "\n".join(["Minimize", " obj:", *lines, "Subject To", " c0: x0 + x1 >= 1", "End"]) + "\n"


def timed(work):
    """Seconds of one call; what it returns is released after the clock stops."""
    gc.collect()
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    del result
    return seconds


def highs_read(path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    return timed(lambda: h.readModel(str(path)))


def highs_write(path, out):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.readModel(str(path))
    return timed(lambda: h.writeModel(str(out)))


def side_by_side(runs, ours, theirs):
    """The best time of each of our calls and of HiGHS's call (None without
    highspy), all the calls taken in turn in every run."""
    calls = ours + ([theirs] if highspy else [])
    times = [float("inf")] * len(calls)
    for _ in range(runs):
        for k, call in enumerate(calls):
            times[k] = min(times[k], call())
    return times[:len(ours)], times[len(ours)] if highspy else None


def lp_reads(folder, shape, text, nonzeros):
    path = folder / f"{shape}_{nonzeros}.lp"
    path.write_text(text)
    megabytes = path.stat().st_size / 1e6
    (text_time, file_time), theirs = side_by_side(
        RUNS[nonzeros],
        [lambda: timed(lambda: PyLpTranslator.to_vx(text)), lambda: timed(lambda: PyLpTranslator.to_vx(path))],
        lambda: highs_read(path))
    return [(f"LP read text {shape}", nonzeros, megabytes, text_time, theirs),
            (f"LP read file {shape}", nonzeros, megabytes, file_time, theirs)]


def main():
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        for nonzeros in SIZES:
            rows += lp_reads(folder, "bench", bench_text(nonzeros), nonzeros)
            rows += lp_reads(folder, "mixed", mixed_text(nonzeros), nonzeros)
            rows += lp_reads(folder, "quad", quadratic_text(nonzeros, False), nonzeros)
            rows += lp_reads(folder, "brackets", quadratic_text(nonzeros, True), nonzeros)
        nonzeros = SIZES[-1]
        lp_path = folder / f"bench_{nonzeros}.lp"
        model = PyLpTranslator.to_vx(lp_path)
        mps_path = folder / "bench.mps"
        PyMpsTranslator.from_vx(model, mps_path)
        megabytes = mps_path.stat().st_size / 1e6
        (ours,), theirs = side_by_side(3, [lambda: timed(lambda: PyMpsTranslator.to_vx(mps_path))],
                                       lambda: highs_read(mps_path))
        rows.append(("MPS read", nonzeros, megabytes, ours, theirs))
        for name, translator, path in (("LP", PyLpTranslator, lp_path), ("MPS", PyMpsTranslator, mps_path)):
            out = folder / ("out_" + path.name)
            (ours,), theirs = side_by_side(3, [lambda: timed(lambda: translator.from_vx(model, out))],
                                           lambda: highs_write(path, folder / ("highs_" + path.name)))
            rows.append((f"{name} write", nonzeros, path.stat().st_size / 1e6, ours, theirs))
    print(f"{'workload':<21} {'nonzeros':>9} {'MB':>6} {'vexa s':>8} {'vexa MB/s':>10} "
          f"{'HiGHS s':>8} {'HiGHS MB/s':>11} {'vs HiGHS':>8}")
    for workload, nonzeros, megabytes, ours, theirs in rows:
        their_text = (f"{theirs:8.3f} {megabytes / theirs:11.1f} {ours / theirs:8.2f}" if theirs
                      else f"{'-':>8} {'-':>11} {'-':>8}")
        print(f"{workload:<21} {nonzeros:>9} {megabytes:6.1f} {ours:8.3f} {megabytes / ours:10.1f} {their_text}")


if __name__ == "__main__":
    main()
