"""One operator on small operands from Python: the cost of the call itself.

Run by hand (`make bench`); prints the best time per operation over a few
timeit runs. The operands are one variable and a two-term expression, so the
figures are dominated by how the interpreter reaches the operator's body.
"""

import timeit

from vexa_model import PyEnvironment, PyVariable, PyVtype

LOOPS = 200_000
RUNS = 5


def main():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    y = PyVariable("y", PyVtype.Integer, env=env)
    e = x + y
    cases = {
        "-x": lambda: -x,
        "~x": lambda: ~x,
        "x ** 2": lambda: x**2,
        "-e": lambda: -e,
        "e ** 2": lambda: e**2,
        "x + 1": lambda: x + 1,
        "1.5 * x": lambda: 1.5 * x,
        "e + x": lambda: e + x,
    }
    print(f"{'operation':<16}{'ns/op':>10}")
    for label, case in cases.items():
        best = min(timeit.repeat(case, number=LOOPS, repeat=RUNS)) / LOOPS * 1e9
        print(f"{label:<16}{best:>10.0f}")


if __name__ == "__main__":
    main()
