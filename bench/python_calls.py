"""The cost of one method call through the method shell: argument binding,
receiver borrow, conversion and result, for a method with one argument, one
with two and one with none, each called as Python code writes it.

Run by hand (`make bench`); prints workload, size (calls), nanoseconds per
call, and the ratio of the per-call times between sizes.
"""

import time

from vexa_model import PyEnvironment, PyModel, PySense, PySolution, PyVariable, PyVtype

SIZES = (10_000, 100_000)


def timed(run, n) -> float:
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        run(n)
        best = min(best, time.perf_counter() - start)
    return best / n * 1e9


def get_variable():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    name = "x"

    def run(n):
        for _ in range(n):
            env.get_variable(name)

    return run


def add_constraint():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    c = x <= 1

    def run(n):
        # Unnamed constraints: the model grows by n, as in real use.
        m = PyModel("bench", PySense.Min, env)
        for _ in range(n):
            m.add_constraint(c, None)

    return run


def best():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    s = PySolution([{"x": 1}], None, None, None, None, None, None, None, None, env, None, None)
    def run(n):
        for _ in range(n):
            s.best()

    return run


def main():
    print(f"{'workload':<34}{'size':>10}{'ns/call':>12}{'ratio':>8}")
    for name, make in (("env.get_variable(name)", get_variable), ("m.add_constraint(c, None)", add_constraint),
                       ("s.best()", best)):
        run = make()
        times = [timed(run, n) for n in SIZES]
        for n, t in zip(SIZES, times):
            ratio = f"{times[-1] / times[0]:.2f}" if n == SIZES[-1] else ""
            print(f"{name:<34}{n:>10}{t:>12.1f}{ratio:>8}")


if __name__ == "__main__":
    main()
