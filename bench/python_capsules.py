"""Handing objects through capsules, for objects of 10^3 and 10^6 terms.

Run by hand (`make bench`); prints workload, object size, time per call and
the ratio of the per-call times between sizes (1.0: the cost does not depend
on the object's size, as nothing is copied).
"""

import time

from vexa_model import PyEnvironment, PyExpression, PyModel, PySense, PyVariable, PyVtype, quicksum

CALLS = 20000


def model_of(n):
    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(n)]
    m = PyModel("m", PySense.Min, env)
    m.objective = quicksum(float(i % 7 + 1) * x for i, x in enumerate(xs))
    return env, m


def per_call(fn):
    fn()  # warm-up: first-use set-up is not the cost being measured
    start = time.perf_counter()
    for _ in range(CALLS):
        fn()
    return (time.perf_counter() - start) / CALLS * 1e9


def to_model_capsule(env, m):
    return m._to_capsule


def from_model_capsule(env, m):
    pair = m._to_capsule()
    return lambda: PyModel._from_capsule(pair)


def objective_round_trip(env, m):
    view = m.objective
    return lambda: PyExpression._from_capsule(view._to_capsule())


def environment_round_trip(env, m):
    return lambda: PyEnvironment._from_capsule(env._to_capsule())


def main():
    print(f"{'workload':<34}{'terms':>10}{'ns/call':>10}{'ratio':>8}")
    sizes = (10**3, 10**6)
    data = {n: model_of(n) for n in sizes}
    workloads = (
        ("model: _to_capsule", to_model_capsule),
        ("model: _from_capsule", from_model_capsule),
        ("objective view: round trip", objective_round_trip),
        ("environment: round trip", environment_round_trip),
    )
    for label, make in workloads:
        previous = None
        for n in sizes:
            ns = per_call(make(*data[n]))
            ratio = "" if previous is None else f"{ns / previous:.2f}"
            print(f"{label:<34}{n:>10}{ns:>10.0f}{ratio:>8}")
            previous = ns


if __name__ == "__main__":
    main()
